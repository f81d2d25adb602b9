export function App() {
  return <div id="app-frame" className="h-svh" />;
}
