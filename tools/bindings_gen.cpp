// Prints the page's bindings: the TypeScript declarations of the records that the commands
// answer with and the `commands` call layer, both from the command catalogue, so the page and
// the native side cannot disagree on a name, a key, an order or a type.
//
//   bindings_gen              prints the bindings
//   bindings_gen --check FILE exits 1 (saying how to renew it) when FILE differs from them
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/catalog.h"
#include "config/app_config.h"

namespace {

using km::DescribedType;

constexpr std::string_view kOutput = "frontend/src/bindings/bindings.ts";

// A quoted TypeScript string (names and keys only: letters, digits, underscores).
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// A doc text as a comment at `indent`; nothing for an empty text.
std::string doc_comment(std::string_view doc, std::string_view indent) {
  if (doc.empty()) return {};
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = doc.find('\n', start);
    std::string line(doc.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    for (std::size_t at = line.find("*/"); at != std::string::npos; at = line.find("*/", at)) line.replace(at, 2, "*\\/");
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string out(indent);
  if (lines.size() == 1) return out + "/**" + lines[0] + " */\n";
  out += "/**\n";
  for (const auto& line : lines) out += std::string(indent) + " *" + line + "\n";
  return out + std::string(indent) + " */\n";
}

std::string type_text(const DescribedType& type);

// An item of a list: a union needs parentheses before the brackets.
std::string item_text(const DescribedType& item) {
  const std::string text = type_text(item);
  return text.find(' ') == std::string::npos ? text : "(" + text + ")";
}

std::string type_text(const DescribedType& type) {
  struct Visit {
    std::string operator()(km::Primitive p) const {
      switch (p) {
        case km::Primitive::Text: return "string";
        case km::Primitive::Boolean: return "boolean";
        default: return "number";
      }
    }
    std::string operator()(const km::NullableType& n) const {
      const std::string item = type_text(*n.item);
      return item.ends_with(" | null") || item == "null" ? item : item + " | null";
    }
    std::string operator()(const km::ListType& l) const { return item_text(*l.item) + "[]"; }
    std::string operator()(const km::TypeReference& r) const { return std::string(r.identity.name); }
    std::string operator()(const km::NothingType&) const { return "null"; }
  };
  return std::visit(Visit{}, type.form);
}

// A float that is not finite has no JSON form and arrives as null, so a record's float field
// says that it may be null even where its value is never absent.
std::string field_text(const DescribedType& type) {
  const auto* primitive = std::get_if<km::Primitive>(&type.form);
  return primitive && *primitive == km::Primitive::Float64 ? "number | null" : type_text(type);
}

std::string declaration(const km::NamedType& type) {
  std::string out = doc_comment(type.doc, "");
  const std::string name(type.identity.name);
  if (const auto* record = std::get_if<km::RecordDefinition>(&type.definition)) {
    out += "export interface " + name + " {\n";
    for (const auto& f : record->fields) {
      out += doc_comment(f.doc, "  ");
      out += "  " + std::string(f.name) + ": " + field_text(f.type) + ";\n";
    }
    return out + "}\n";
  }
  const auto& variants = std::get<km::EnumDefinition>(type.definition).variants;
  out += "export type " + name + " =\n";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const auto& v = variants[i];
    out += doc_comment(v.doc, "  ");
    out += "  | ";
    if (v.payload.empty()) {
      out += quoted(v.name);
    } else {
      // One unnamed field is the value itself; several travel as an array.
      std::string payload;
      if (v.payload.size() == 1) {
        payload = type_text(v.payload[0]);
      } else {
        for (const auto& p : v.payload) payload += (payload.empty() ? "" : ", ") + type_text(p);
        payload = "[" + payload + "]";
      }
      out += "{ " + std::string(v.name) + ": " + payload + " }";
    }
    out += i + 1 == variants.size() ? ";\n" : "\n";
  }
  return out;
}

std::string method(const km::CommandDescription& c) {
  std::string params, keys;
  for (const auto& a : c.arguments) {
    const std::string key = km::camel_case(a.name);
    params += (params.empty() ? "" : ", ") + key + ": " + type_text(a.type);
    keys += (keys.empty() ? "" : ", ") + key;
  }
  const std::string result = type_text(c.result);
  const std::string call =
      "invoke<" + result + ">(" + quoted(c.name) + (keys.empty() ? std::string() : ", { " + keys + " }") + ")";
  std::string out = doc_comment(c.doc, "  ");
  out += "  async " + km::camel_case(c.name) + "(" + params + "): Promise<";
  if (c.error) {
    out += "Result<" + result + ", CommandError>> {\n";
    out += "    return settle(() => " + call + ");\n";
  } else {
    out += result + "> {\n";
    out += "    return " + call + ";\n";
  }
  return out + "  },\n";
}

std::string bindings() {
  km::TypeCollection types;
  const std::vector<km::CommandDescription> catalog = km::command_catalog(types);

  std::string out =
      "// Generated by tools/bindings_gen from the native command catalogue: do not edit. After a change\n"
      "// to the commands or their records, rebuild and run\n"
      "//   build/bindings_gen > " + std::string(kOutput) + "\n"
      "// (a test fails while this file differs from what the generator prints).\n"
      "//\n"
      "// Every key of a record is always present; an absent value is null. A float that is not finite\n"
      "// arrives as null, so every float field of a record may be null (a position a file wrote as\n"
      "// \"NaN\", an infinite `implied_speed`).\n"
      "\n"
      "import { invoke } from '../lib/bridge';\n"
      "\n"
      "/** The front end's version: the native product's. */\n"
      "export const appInfo = { version: " + quoted(km::config::kVersion) + " } as const;\n"
      "\n"
      "/** The outcome of a command call that got through: its answer or its error. */\n"
      "export type Result<T, E> = { status: 'ok'; data: T } | { status: 'error'; error: E };\n"
      "\n"
      "/**\n"
      " * What a failed command answers: its AppError object, or, when the shell refused the call before the\n"
      " * command ran (an argument missing or of the wrong type), the shell's plain text.\n"
      " */\n"
      "export type CommandError = AppError | string;\n"
      "\n"
      "// An Error is the call mechanism's own failure (the call did not get through): it is thrown on.\n"
      "async function settle<T>(call: () => Promise<T>): Promise<Result<T, CommandError>> {\n"
      "  try {\n"
      "    return { status: 'ok', data: await call() };\n"
      "  } catch (e) {\n"
      "    if (e instanceof Error) throw e;\n"
      "    return { status: 'error', error: e as CommandError };\n"
      "  }\n"
      "}\n"
      "\n"
      "export const commands = {\n";
  for (const auto& c : catalog) out += method(c);
  out += "};\n";
  for (const km::NamedType* t : types.types()) out += "\n" + declaration(*t);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = bindings();
  if (argc == 1) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || committed != text) {
      std::fprintf(stderr, "%s is not what the command catalogue gives; renew it: build/bindings_gen > %s\n", argv[2],
                   std::string(kOutput).c_str());
      return 1;
    }
    return 0;
  }
  std::fputs("usage: bindings_gen [--check FILE]\n", stderr);
  return 2;
}
