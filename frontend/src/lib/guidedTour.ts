// The guided tour's steps and options, apart from the component that runs them, so that the
// component can load the tour library on demand while these stay plain data.
import type { TFunction } from 'i18next';
import type { Config, DriveStep, PopoverDOM } from 'driver.js';
import { escapeHtml } from '@/lib/safeText';
import { tourStepKey, type TourStepName, type TranslationKey } from '@/translations';

/** The tool that the interactive step asks the user to pick. */
export const TOUR_TOOL = 'spike-detection';

/** The demo track inside the application's resource folder. */
export const DEMO_TRACK_RESOURCE = 'resources/demo-track.gpx';

/** The element that appears once the selected track's points are laid out. */
export const MAP_AREA = "[data-tour='map-area']";

/** How long after the map area appears the tour starts, so the map and charts have settled. */
export const TOUR_START_DELAY_MS = 600;

/** How long after the tool is picked the tour moves on, so the user sees the tool open. */
export const TOOL_ADVANCE_DELAY_MS = 400;

export const TOUR_POPOVER_CLASS = 'kestrimondal-tour';

// The popover puts titles, texts and button labels in as markup; the translations are ours, but
// interpolated values would not be, so every text goes in escaped.
function text(t: TFunction, key: TranslationKey): string {
  return escapeHtml(t(key));
}

function step(
  t: TFunction,
  element: string | undefined,
  name: TourStepName,
  side: 'top' | 'bottom' | undefined,
  align: 'start' | 'center' | 'end',
): DriveStep {
  return {
    ...(element === undefined ? {} : { element }),
    popover: {
      title: text(t, tourStepKey(name, 'title')),
      description: text(t, tourStepKey(name, 'description')),
      ...(side === undefined ? {} : { side }),
      align,
    },
  };
}

/** The interactive step's tool button, which the keyboard starts on there. */
const TOUR_TOOL_BUTTON = `[data-tour-tool='${TOUR_TOOL}'] button`;

/**
 * The six steps over the demo track, in the current language. `toolPicked` tells whether the
 * interactive step's tool is the active one already (the user came back to the step).
 */
export function buildTourSteps(t: TFunction, toolPicked: () => boolean = () => false): DriveStep[] {
  const spike = step(t, `[data-tour-tool='${TOUR_TOOL}']`, 'spike_interactive', 'bottom', 'start');
  // Only picking the tool moves on from here: no Next button, and the right-arrow key asks for
  // a button that is not offered. Back on this step with the tool still picked, a click on it
  // would switch it off: it moves on instead, as the first pick did.
  spike.popover = { ...spike.popover, showButtons: ['previous', 'close'] };
  spike.onInteraction = (_element, _step, { event, region, driver }) => {
    if (region !== 'element' || event.type !== 'click' || !toolPicked()) return;
    driver.moveNext();
    return false;
  };
  return [
    step(t, MAP_AREA, 'map', 'bottom', 'center'),
    step(t, "[data-tour='charts-area']", 'charts', 'top', 'center'),
    step(t, "[data-tour='editing-toolbar']", 'toolbar', 'bottom', 'start'),
    spike,
    step(t, "[data-tour='export-button']", 'export', 'bottom', 'end'),
    step(t, undefined, 'finish', undefined, 'center'),
  ];
}

/**
 * The tour's options; `onEnded` runs once the tour has ended, however it was ended (it may be
 * told twice). The library reports its end only once a step's highlight has finished moving, so
 * a tour closed during the first step's first moments would never say so: the user's ways to end
 * it are taken here, the tour destroyed and `onEnded` told at once.
 */
export function tourOptions(t: TFunction, steps: DriveStep[], onEnded: () => void): Config {
  return {
    onPopoverRender: focusStepControl,
    showProgress: true,
    progressText: '{{current}} / {{total}}',
    showButtons: ['next', 'previous', 'close'],
    nextBtnText: text(t, 'onboarding.buttons.next'),
    prevBtnText: text(t, 'onboarding.buttons.previous'),
    doneBtnText: text(t, 'onboarding.buttons.done'),
    overlayColor: 'black',
    overlayOpacity: 0.6,
    stagePadding: 8,
    stageRadius: 8,
    popoverClass: TOUR_POPOVER_CLASS,
    steps,
    onDestroyStarted: (_element, _step, { driver }) => {
      driver.destroy();
      onEnded();
    },
    onDestroyed: onEnded,
  };
}

/**
 * The library puts the keyboard on the popover's first control, its close cross, where Enter would
 * end the tour. It goes to the control that moves on instead: Next (Done on the last step), or on
 * the interactive step the tool to pick. The library focuses only after this hook has run.
 */
function focusStepControl(popover: PopoverDOM): void {
  queueMicrotask(() => {
    const next = popover.nextButton;
    const target = next.style.display === 'none' ? document.querySelector<HTMLElement>(TOUR_TOOL_BUTTON) : next;
    if (popover.wrapper.isConnected) target?.focus();
  });
}

/**
 * Removes whatever a tour left in the page: its overlay, popover and stand-in element, and the
 * classes that dim the page or take the pointer from it. Safe to call when no tour ran.
 */
export function removeTourLeftovers(): void {
  document.querySelectorAll('.driver-overlay, .driver-popover, #driver-dummy-element').forEach((e) => e.remove());
  document.body.classList.remove('driver-active', 'driver-fade', 'driver-simple');
  document.documentElement.classList.remove('driver-active');
  document.querySelectorAll('.driver-no-interaction, .driver-active-element').forEach((e) => {
    e.classList.remove('driver-no-interaction', 'driver-active-element');
  });
}
