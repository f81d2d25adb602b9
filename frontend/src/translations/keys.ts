// The keys the page puts together while it runs, each from an id the table has a text group for,
// so that an id without texts fails to compile as a wrong literal key does.
import type { TranslationKey, TranslationTable } from "./types";

type Tools = TranslationTable["help"]["tools"];

/** A tool, or the export, that the help panel has a card for. */
export type HelpToolId = keyof Tools & string;

/** A card's title, description or tip. */
export function helpCardKey(id: HelpToolId, part: "title" | "description" | "tip"): TranslationKey {
  return `help.tools.${id}.${part}`;
}

/** The card's numbered step, counted from 1; the cards name how many steps each has. */
export function helpCardStepKey(id: HelpToolId, step: number): TranslationKey {
  return `help.tools.${id}.steps.${step}` as TranslationKey;
}

/** A step of the guided tour. */
export type TourStepName = keyof TranslationTable["onboarding"]["steps"] & string;

export function tourStepKey(name: TourStepName, part: "title" | "description"): TranslationKey {
  return `onboarding.steps.${name}.${part}`;
}

/** An activity type a track's metadata offers, by its own text. */
export function activityTypeKey(type: keyof TranslationTable["metadata"]["activity_types"] & string): TranslationKey {
  return `metadata.activity_types.${type}`;
}

/** A data channel as the metadata lists it. */
export function channelKey(channel: keyof TranslationTable["metadata"]["channels"] & string): TranslationKey {
  return `metadata.channels.${channel}`;
}

type GradientChannelKey = keyof TranslationTable["map"]["gradient_channels"] & string;

/** A channel's short name on the buttons that colour the map's line. */
export function gradientChannelKey(
  channel: GradientChannelKey extends `${infer Channel}_short` ? Channel : never,
): TranslationKey {
  return `map.gradient_channels.${channel}_short`;
}
