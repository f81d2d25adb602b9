import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useElementWidth } from './useElementWidth';

// Every width a component rendered with, in order.
function Probe({ name, seen }: { name?: string; seen: number[] }) {
  const [ref, width] = useElementWidth<HTMLDivElement>(name);
  seen.push(width);
  return <div ref={ref} />;
}

function layoutWidth(width: number) {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(width);
}

describe('useElementWidth', () => {
  afterEach(() => vi.restoreAllMocks());

  it('starts a named element at the width last measured under its name, and corrects it before the paint', () => {
    layoutWidth(812.6);
    const first: number[] = [];
    render(<Probe name="chart-a" seen={first} />).unmount();
    expect(first).toEqual([0, 812]);

    const second: number[] = [];
    render(<Probe name="chart-a" seen={second} />);
    // Measured the same: no second render.
    expect(second).toEqual([812]);

    layoutWidth(640);
    const resized: number[] = [];
    render(<Probe name="chart-a" seen={resized} />);
    expect(resized).toEqual([812, 640]);
  });

  it('keeps names apart and starts an unnamed element at 0', () => {
    layoutWidth(300);
    render(<Probe name="chart-b" seen={[]} />).unmount();
    const other: number[] = [];
    render(<Probe name="chart-c" seen={other} />);
    const unnamed: number[] = [];
    render(<Probe seen={unnamed} />);
    expect(other[0]).toBe(0);
    expect(unnamed[0]).toBe(0);
  });
});
