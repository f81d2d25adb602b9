import { describe, expect, it } from 'vitest';
import { FREE_PLACEMENT, placeToasts, TOAST_WIDTH, type Box } from './toastPlacement';

// A settings card as wide as it is in the window: 24 rem, centred, nearly as tall as the window.
const card = (width: number, height: number, cardWidth = 384, inset = 16): Box => ({
  left: (width - cardWidth) / 2,
  right: (width + cardWidth) / 2,
  top: inset,
  bottom: height - inset,
});

describe('placeToasts', () => {
  it.each([
    ['no view on top', 1600, 1000, [], FREE_PLACEMENT],
    ['a view that leaves the usual corner free', 1600, 1000, [card(1600, 1000)], FREE_PLACEMENT],
    [
      'a tall card in the smallest window: beside it, narrowed',
      800,
      600,
      [card(800, 600)],
      { kind: 'shown', position: 'bottom-right', width: 184, offset: { right: 12, bottom: 12 } },
    ],
    [
      'a sheet at the right edge: at the left',
      1024,
      640,
      [{ left: 640, top: 0, right: 1024, bottom: 640 }],
      { kind: 'shown', position: 'bottom-left', width: TOAST_WIDTH, offset: { left: 12, bottom: 12 } },
    ],
    [
      'a wide card low in the window: above it, at full width',
      800,
      600,
      [{ left: 40, top: 300, right: 760, bottom: 580 }],
      { kind: 'shown', position: 'top-right', width: TOAST_WIDTH, offset: { right: 12, top: 12 } },
    ],
    [
      'a popover and what it points at, apart: the room beside both',
      1200,
      800,
      [
        { left: 300, top: 60, right: 900, bottom: 500 },
        { left: 400, top: 500, right: 700, bottom: 780 },
      ],
      { kind: 'shown', position: 'bottom-right', width: 276, offset: { right: 12, bottom: 12 } },
    ],
    ['a view that leaves no room anywhere', 800, 600, [{ left: 100, top: 40, right: 700, bottom: 560 }], { kind: 'waiting' }],
  ] as const)('%s', (_name, width, height, covered, expected) => {
    expect(placeToasts(width, height, covered, 96)).toEqual(expected);
  });

  it('never puts a shown toast over the view', () => {
    for (const [width, height] of [
      [800, 600],
      [1024, 640],
      [1920, 1080],
    ]) {
      for (const cardWidth of [320, 384, 448, 600]) {
        const view = card(width, height, cardWidth);
        const placed = placeToasts(width, height, [view], 96);
        if (placed.kind !== 'shown') continue;
        const right = placed.offset?.right;
        const box =
          right !== undefined
            ? { left: width - right - placed.width, right: width - right }
            : { left: placed.offset?.left ?? 24, right: (placed.offset?.left ?? 24) + placed.width };
        expect(box.right <= view.left || box.left >= view.right, `${width}x${height}, card ${cardWidth}`).toBe(true);
      }
    }
  });
});
