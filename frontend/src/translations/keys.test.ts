import { renderHook } from "@testing-library/react";
import type { TFunction } from "i18next";
import { createElement, type ReactNode } from "react";
import { I18nextProvider, useTranslation } from "react-i18next";
import { beforeAll, describe, expect, it } from "vitest";
import { i18n, i18nReady } from "@/i18n";
import { activityTypes } from "@/lib/trackMetadata";
import { CHANNEL_NAMES } from "@/lib/channels";
import {
  activityTypeKey,
  channelKey,
  en,
  gradientChannelKey,
  helpCardKey,
  helpCardStepKey,
  tourStepKey,
  type HelpToolId,
  type TourStepName,
  type TranslationKey,
} from "./index";

const wrapper = ({ children }: { children: ReactNode }) => createElement(I18nextProvider, { i18n }, children);

beforeAll(async () => {
  await i18nReady;
  await i18n.changeLanguage("en");
});

// Each line marked as an expected error is one that tsc has to reject; should the key type widen
// to any string, the mark itself goes unused and the type check fails.
describe("translation keys", () => {
  it("reject a key the English table lacks, from every way the page translates", () => {
    const { result } = renderHook(() => useTranslation(), { wrapper });
    const t: TFunction = i18n.t;

    // @ts-expect-error no such key
    expect(result.current.t("no.such.key")).toBe("no.such.key");
    // @ts-expect-error no such key
    expect(i18n.t("no.such.key")).toBe("no.such.key");
    // @ts-expect-error no such key
    expect(t("no.such.key")).toBe("no.such.key");
    // @ts-expect-error a group of texts is no text
    expect(t("help.tools")).not.toBe("");
    // @ts-expect-error no such key
    const wrong: TranslationKey = "no.such.key";
    expect(i18n.exists(wrong)).toBe(false);

    expect(result.current.t("common.close")).toBe("Close");
    expect(t("editing.toasts.points_removed", { count: 2 })).toBe("Removed 2 points");
  });

  it("reject an id the table has no texts for, in the keys made while the page runs", () => {
    // @ts-expect-error no such tool
    expect(i18n.exists(helpCardKey("no-such-tool", "title"))).toBe(false);
    // @ts-expect-error no such part of a card
    expect(i18n.exists(helpCardKey("crop", "subtitle"))).toBe(false);
    // @ts-expect-error no such step of the tour
    expect(i18n.exists(tourStepKey("nowhere", "title"))).toBe(false);
    // @ts-expect-error no such activity type
    expect(i18n.exists(activityTypeKey("Sail"))).toBe(false);
    // @ts-expect-error no such channel
    expect(i18n.exists(channelKey("oxygen"))).toBe(false);
    // @ts-expect-error no such channel
    expect(i18n.exists(gradientChannelKey("oxygen"))).toBe(false);
  });

  it("build only keys the English table has", () => {
    const built: TranslationKey[] = [];
    for (const id of Object.keys(en.help.tools) as HelpToolId[]) {
      built.push(helpCardKey(id, "title"), helpCardKey(id, "description"), helpCardKey(id, "tip"));
      const steps = Object.keys(en.help.tools[id].steps).length;
      for (let step = 1; step <= steps; step++) built.push(helpCardStepKey(id, step));
    }
    for (const name of Object.keys(en.onboarding.steps) as TourStepName[]) {
      built.push(tourStepKey(name, "title"), tourStepKey(name, "description"));
    }
    for (const type of activityTypes) built.push(activityTypeKey(type));
    for (const channel of Object.keys(en.metadata.channels) as (keyof typeof en.metadata.channels)[]) {
      built.push(channelKey(channel));
    }
    for (const channel of CHANNEL_NAMES) built.push(gradientChannelKey(channel));

    expect(built).toHaveLength(8 * 3 + 32 + 6 * 2 + 9 + 6 + 6);
    expect(built.filter((key) => !i18n.exists(key))).toEqual([]);
  });
});
