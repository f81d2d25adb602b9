import type { CSSProperties, ReactNode } from 'react';
import type { HelpCardId } from '@/stores/useOnboardingStore';

// The theme's colours, so the drawings follow the theme. They go in as style, where a CSS
// variable is understood everywhere, rather than as presentation attributes.
const PRIMARY = 'var(--primary)';
const RED = 'var(--destructive)';
const MUTED = 'var(--muted-foreground)';
const CHART_1 = 'var(--chart-1)';
const CHART_2 = 'var(--chart-2)';
const CHART_4 = 'var(--chart-4)';

const line = (colour: string, extra: CSSProperties = {}): CSSProperties => ({
  stroke: colour,
  fill: 'none',
  strokeWidth: 2.5,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
  ...extra,
});
const dashed = (colour: string, opacity = 1) => line(colour, { strokeDasharray: '6 5', opacity });
const filled = (colour: string, extra: CSSProperties = {}): CSSProperties => ({ fill: colour, ...extra });
const label = (colour: string): CSSProperties => ({ fill: colour, fontSize: 11, fontWeight: 600 });

/** A zigzag through the given x positions, alternating about the middle line. */
function zigzag(from: number, to: number, teeth: number, y = 45, depth = 12): string {
  const step = (to - from) / teeth;
  return Array.from({ length: teeth + 1 }, (_, i) => `${from + i * step},${i % 2 === 0 ? y : y - depth}`).join(' ');
}

function Cut({ x }: { x: number }) {
  return (
    <>
      <circle cx={x} cy={45} r={5} style={filled(RED)} />
      <text x={x} y={28} textAnchor="middle" style={{ fill: RED, fontSize: 16 }}>
        ✂
      </text>
    </>
  );
}

const REMOVE_POINTS = [
  [25, 50],
  [65, 30],
  [105, 55],
  [140, 28],
  [180, 52],
  [220, 32],
  [255, 50],
] as const;

const drawings: Record<HelpCardId, ReactNode> = {
  'trim-start': (
    <>
      <line x1={20} y1={45} x2={100} y2={45} style={dashed(MUTED, 0.5)} />
      <polyline points={zigzag(100, 260, 6)} style={line(PRIMARY)} />
      <Cut x={100} />
    </>
  ),
  'trim-end': (
    <>
      <polyline points={zigzag(20, 180, 6)} style={line(PRIMARY)} />
      <line x1={180} y1={45} x2={260} y2={45} style={dashed(MUTED, 0.5)} />
      <Cut x={180} />
    </>
  ),
  crop: (
    <>
      <line x1={20} y1={45} x2={95} y2={45} style={line(PRIMARY)} />
      <line x1={95} y1={45} x2={185} y2={45} style={dashed(RED, 0.5)} />
      <line x1={185} y1={45} x2={260} y2={45} style={line(PRIMARY)} />
      <circle cx={95} cy={45} r={5} style={filled(RED)} />
      <circle cx={185} cy={45} r={5} style={filled(RED)} />
    </>
  ),
  split: (
    <>
      <line x1={20} y1={40} x2={130} y2={40} style={line(PRIMARY)} />
      <polyline points="130,40 170,18 250,18" style={line(CHART_1)} />
      <polyline points="130,40 170,62 250,62" style={line(CHART_2)} />
      <circle cx={130} cy={40} r={5} style={filled(PRIMARY)} />
      <text x={250} y={12} textAnchor="end" style={label(CHART_1)}>
        Part 1
      </text>
      <text x={250} y={77} textAnchor="end" style={label(CHART_2)}>
        Part 2
      </text>
    </>
  ),
  'remove-points': (
    <>
      <polyline points={REMOVE_POINTS.map((p) => p.join(',')).join(' ')} style={line(PRIMARY)} />
      {REMOVE_POINTS.map(([x, y], i) =>
        i % 2 === 1 ? (
          <g key={x}>
            <circle cx={x} cy={y} r={9} style={filled(RED, { opacity: 0.2 })} />
            <text x={x} y={y + 4} textAnchor="middle" style={{ fill: RED, fontSize: 12, fontWeight: 800 }}>
              x
            </text>
          </g>
        ) : (
          <circle key={x} cx={x} cy={y} r={3.5} style={filled(PRIMARY)} />
        ),
      )}
    </>
  ),
  'spike-detection': (
    <>
      <polyline points="15,55 60,52 75,12 90,52 150,50 165,8 180,50 215,53" style={line(PRIMARY)} />
      <circle cx={75} cy={14} r={10} style={line(RED, { strokeWidth: 2 })} />
      <circle cx={165} cy={10} r={10} style={line(RED, { strokeWidth: 2 })} />
      <circle cx={243} cy={44} r={12} style={line(MUTED, { strokeWidth: 2.5 })} />
      <line x1={252} y1={53} x2={266} y2={67} style={line(MUTED, { strokeWidth: 4 })} />
    </>
  ),
  merge: (
    <>
      <line x1={20} y1={18} x2={110} y2={18} style={line(CHART_1)} />
      <line x1={20} y1={62} x2={110} y2={62} style={line(CHART_4)} />
      <line x1={110} y1={18} x2={160} y2={40} style={dashed(MUTED)} />
      <line x1={110} y1={62} x2={160} y2={40} style={dashed(MUTED)} />
      <line x1={160} y1={40} x2={260} y2={40} style={line(CHART_2, { strokeWidth: 5 })} />
      <text x={20} y={11} style={label(CHART_1)}>
        Track A
      </text>
      <text x={20} y={77} style={label(CHART_4)}>
        Track B
      </text>
      <text x={260} y={30} textAnchor="end" style={label(CHART_2)}>
        Merged
      </text>
    </>
  ),
  export: (
    <>
      <path d="M122,4 H150 L162,16 V52 H122 Z M150,4 V16 H162" style={line(PRIMARY, { strokeWidth: 2 })} />
      <text x={142} y={38} textAnchor="middle" style={{ fill: PRIMARY, fontSize: 11, fontWeight: 800 }}>
        GPX
      </text>
      <line x1={142} y1={58} x2={142} y2={74} style={line(PRIMARY)} />
      <polyline points="135,67 142,75 149,67" style={line(PRIMARY)} />
    </>
  ),
};

/** The card's small drawing of what its tool does; its labels are part of the drawing, not translated. */
export function HelpIllustration({ id }: { id: HelpCardId }) {
  return (
    <svg
      viewBox="0 0 280 80"
      className="mx-auto block h-auto w-full max-w-[280px]"
      role="img"
      aria-hidden="true"
      data-testid={`help-illustration-${id}`}
    >
      {drawings[id]}
    </svg>
  );
}
