// The native file choosers and message boxes of the dialog plug-in. Each answers its caller
// once, on the main thread, when the user closes it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/gtk_backend.h"

namespace km::shell {
namespace {

// Builds a glob that ignores ASCII case, since the filter's patterns are case-sensitive: "mp3"
// becomes "*.[mM][pP]3". A lone "*" stays as it is and so also matches names without a dot.
std::string extension_pattern(const std::string& ext) {
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    const char lower = static_cast<char>(g_ascii_tolower(c)), upper = static_cast<char>(g_ascii_toupper(c));
    // Digits, punctuation and the bytes of non-ASCII characters have no ASCII case and go in
    // unchanged.
    if (lower == upper) {
      p += c;
    } else {
      p += '[';
      p += lower;
      p += upper;
      p += ']';
    }
  }
  return p;
}

// The patterns within one filter are alternatives, while each filter is a separate choice for the
// user. The chooser takes over the new filter's floating reference, so nothing is freed here. An
// empty list leaves the chooser unfiltered.
void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// What a file chooser's caller waits for: `read` takes the answer off an accepted chooser.
template <typename Picked>
struct FileDialogState {
  std::function<void(std::optional<Picked>)> done;
  std::optional<Picked> (*read)(GtkFileChooser*);
};

// Shows the chooser as a modal dialog of its window; `done` gets read's answer when the user
// accepts, nothing when they close it otherwise. The dialog frees itself after answering.
template <typename Picked>
void show_file_dialog(GtkFileChooserNative* dialog, std::function<void(std::optional<Picked>)> done,
                      std::optional<Picked> (*read)(GtkFileChooser*)) {
  // Owned by the signal connection until the response arrives, because this function returns while
  // the dialog is still open.
  auto* state = new FileDialogState<Picked>{std::move(done), read};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     // Takes ownership of the state, so the handler must run only once per dialog;
                     // the state then lives until `done` has returned.
                     std::unique_ptr<FileDialogState<Picked>> s(static_cast<FileDialogState<Picked>*>(data));
                     std::optional<Picked> picked;
                     // The answer has to be read before the unref below, which gives up the
                     // reference from gtk_file_chooser_native_new. Cancelling or closing leaves
                     // `picked` empty.
                     if (response == GTK_RESPONSE_ACCEPT) picked = s->read(GTK_FILE_CHOOSER(d));
                     g_object_unref(d);
                     s->done(std::move(picked));
                   }),
                   state);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// GTK hands over both the list and its strings: each string is freed once copied, then the list
// nodes. The paths are in the file system's encoding, which need not be UTF-8.
std::optional<std::vector<std::string>> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f != nullptr; f = f->next) {
    paths.emplace_back(static_cast<char*>(f->data));
    g_free(f->data);
  }
  g_slist_free(files);
  return paths;
}

// A chooser that has no local file name to give yields nothing, which the caller cannot tell from
// a cancelled dialog.
std::optional<std::string> chosen_path(GtkFileChooser* chooser) {
  std::optional<std::string> path;
  if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
    path = name;
    g_free(name);
  }
  return path;
}

}  // namespace

void GtkBackend::open_dialog(const OpenDialogOptions& o,
                             std::function<void(std::optional<std::vector<std::string>>)> done) {
  // Null for the title or for the two button labels selects GTK's own defaults.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      o.title.empty() ? nullptr : o.title.c_str(), GTK_WINDOW(window_),
      o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple ? TRUE : FALSE);
  // Restricts the choice to local files, because chosen_paths reads file names rather than URIs.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!o.directory) add_filters(chooser, o.filters);
  if (!o.default_path.empty()) {
    // An existing folder is opened to show its contents; any other path is treated as a file to
    // select within its parent folder.
    if (g_file_test(o.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, o.default_path.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, o.default_path.c_str());
    }
  }
  // Single selection uses the same reader, so the caller then gets a list of one path.
  show_file_dialog(dialog, std::move(done), chosen_paths);
}

void GtkBackend::save_dialog(const SaveDialogOptions& o, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(o.title.empty() ? nullptr : o.title.c_str(),
                                                             GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                             nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks about an existing file before it sends the accept response, so an accepted path needs
  // no second question.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, o.filters);
  if (!o.default_path.empty()) {
    if (g_file_test(o.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, o.default_path.c_str());
    } else {
      gchar* dir = g_path_get_dirname(o.default_path.c_str());
      gchar* base = g_path_get_basename(o.default_path.c_str());
      // "/music/mix.m3u" opens "/music" and suggests "mix.m3u". For a bare "mix.m3u" the folder
      // part is ".", so the folder is left to GTK and only the name is suggested.
      if (g_path_is_absolute(o.default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
      // Sets the text of the name field, so the file need not exist yet, unlike a selection
      // through set_filename.
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    }
  }
  show_file_dialog(dialog, std::move(done), chosen_path);
}

namespace {

struct MessageDialogState {
  std::function<void(bool)> done;
};

}  // namespace

// Returns while the box is still open; the answer comes through `done`. It is true only for the OK
// button: cancelling, pressing Escape or closing the window gives false, even when OK is the only
// button.
void GtkBackend::message_dialog(const MessageDialogOptions& o, std::function<void(bool)> done) {
  // Error and Warning take precedence over `ask`, so a warning that asks keeps its warning type
  // and still gets both buttons.
  const GtkMessageType type = o.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                              : o.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                              : o.ask                          ? GTK_MESSAGE_QUESTION
                                                               : GTK_MESSAGE_INFO;
  // The message goes through "%s" so that a percent sign in it is shown as text and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             o.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), o.title.empty() ? context_.product_name.c_str() : o.title.c_str());
  if (o.ask) {
    // The underscore marks the keyboard mnemonic. Labels from the caller are read the same way, so
    // an underscore in them is not shown literally.
    gtk_dialog_add_button(GTK_DIALOG(dialog), o.cancel_label.empty() ? "_Cancel" : o.cancel_label.c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), o.ok_label.empty() ? "_OK" : o.ok_label.c_str(), GTK_RESPONSE_OK);
  auto* state = new MessageDialogState{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<MessageDialogState> s(static_cast<MessageDialogState*>(data));
                     // The box is gone before `done` runs, so a callback that opens another dialog
                     // does not stack it on this one.
                     gtk_widget_destroy(GTK_WIDGET(d));
                     s->done(response == GTK_RESPONSE_OK);
                   }),
                   state);
  gtk_widget_show_all(dialog);
}

}  // namespace km::shell
