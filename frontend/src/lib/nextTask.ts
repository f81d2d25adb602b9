/** Runs `run` later, in a task of its own; hands back its cancellation. */
export type Pace = (run: () => void) => () => void;

/** The page's next task, after any timer already due: the page answers its input between turns. */
export const nextTask: Pace = (run) => {
  const timer = window.setTimeout(run, 0);
  return () => window.clearTimeout(timer);
};

/** Resolves in the page's next task: long work awaits it between slices. */
export const untilNextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));
