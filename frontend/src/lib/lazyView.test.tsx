import { act, render, screen } from '@testing-library/react';
import { lazyView, lazyViewsSettled, PRELOAD_DELAY_MS, preloadAfterStart } from './lazyView';

function Greeting({ name }: { name: string }) {
  return <p data-testid="greeting">{`Hello ${name}`}</p>;
}

/** A view whose code arrives when the test says so, counting how often it was asked for. */
function deferredView() {
  let arrive: () => void = () => {};
  const asked = vi.fn(() => new Promise<typeof Greeting>((resolve) => (arrive = () => resolve(Greeting))));
  const View = lazyView(asked, <div data-testid="place" />);
  return { View, asked, arrive: () => act(async () => arrive()) };
}

describe('lazyView', () => {
  it('holds the place until the code is there, then draws the view with its properties', async () => {
    const { View, asked, arrive } = deferredView();
    render(<View name="Ada" />);
    expect(screen.getByTestId('place')).toBeInTheDocument();
    expect(screen.queryByTestId('greeting')).toBeNull();

    await arrive();
    expect(await screen.findByTestId('greeting')).toHaveTextContent('Hello Ada');
    expect(screen.queryByTestId('place')).toBeNull();
    expect(asked).toHaveBeenCalledTimes(1);
  });

  it('fetches once for a preload and every later drawing, which then needs no place holder', async () => {
    const { View, asked, arrive } = deferredView();
    const preloaded = View.preload();
    const again = View.preload();
    let settled = false;
    void lazyViewsSettled().then(() => (settled = true));
    await arrive();
    await Promise.all([preloaded, again]);
    await lazyViewsSettled();
    expect(settled).toBe(true);

    render(<View name="Grace" />);
    expect(screen.getByTestId('greeting')).toHaveTextContent('Hello Grace');
    expect(screen.queryByTestId('place')).toBeNull();
    expect(asked).toHaveBeenCalledTimes(1);
  });

  it('lets a preload of code that fails to arrive resolve all the same', async () => {
    const View = lazyView(() => Promise.reject(new Error('chunk missing')));
    await expect(View.preload()).resolves.toBeUndefined();
    await expect(lazyViewsSettled()).resolves.toBeUndefined();
  });
});

describe('preloadAfterStart', () => {
  afterEach(() => vi.useRealTimers());

  it('fetches only once the start is past, and not at all when cancelled before', () => {
    vi.useFakeTimers();
    const preload = vi.fn(() => Promise.resolve());
    preloadAfterStart(preload);
    const cancel = preloadAfterStart(preload);
    cancel();
    vi.advanceTimersByTime(PRELOAD_DELAY_MS - 1);
    expect(preload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(preload).toHaveBeenCalledTimes(1);
  });
});
