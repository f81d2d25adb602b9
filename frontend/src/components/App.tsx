import { useCallback, useEffect, useState } from 'react';
import { AppSidebar } from '@/components/AppSidebar';
import { HelpPanel } from '@/components/HelpPanel';
import { MainContent, preloadTrackViews, rehearseTrackViews } from '@/components/MainContent';
import { WelcomeDialog } from '@/components/WelcomeDialog';
import { SidebarProvider } from '@/components/ui/sidebar';
import { Toaster } from '@/components/ui/sonner';
import { useImport } from '@/hooks/useImport';
import { useOnboardingFlag } from '@/hooks/useOnboardingFlag';
import { useRecentFiles } from '@/hooks/useRecentFiles';
import { useRestoredView } from '@/hooks/useRestoredView';
import { useUnreadableStores } from '@/hooks/useUnreadableStores';
import { useUpdatePrompt } from '@/hooks/useUpdatePrompt';
import { lazyView, preloadAfterStart } from '@/lib/lazyView';
import { markFramePainted } from '@/lib/marks';
import { commands } from '@/lib/nativeCommands';
import { useFileStore } from '@/stores/useFileStore';
import { useOnboardingStore } from '@/stores/useOnboardingStore';

// Shown only on the user's demand, so fetched then and not with the first frame.
const GuidedTour = lazyView(() => import('@/components/GuidedTour').then((m) => m.GuidedTour));
const PostTourDialog = lazyView(() => import('@/components/PostTourDialog').then((m) => m.PostTourDialog));
const SettingsDialog = lazyView(() => import('@/components/SettingsDialog').then((m) => m.SettingsDialog));

/** F1 toggles the help panel; opening it ends a running tour (the store's rule). */
function onHelpKey(event: KeyboardEvent): void {
  if (event.key !== 'F1') return;
  event.preventDefault();
  const { isHelpOpen, setHelpOpen } = useOnboardingStore.getState();
  setHelpOpen(!isHelpOpen);
}

export function App() {
  const [showPostTour, setShowPostTour] = useState(false);
  const [demoTrackId, setDemoTrackId] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);

  const sidebarOpen = useFileStore((s) => s.sidebarOpen);
  const setSidebarOpen = useFileStore((s) => s.setSidebarOpen);
  const removeFile = useFileStore((s) => s.removeFile);
  const showWelcome = useOnboardingStore((s) => s.showWelcome);
  const setShowWelcome = useOnboardingStore((s) => s.setShowWelcome);
  const isTourActive = useOnboardingStore((s) => s.isTourActive);
  const setTourActive = useOnboardingStore((s) => s.setTourActive);

  const { markComplete } = useOnboardingFlag();
  const { recentFiles, addRecent } = useRecentFiles();
  useUpdatePrompt();
  useRestoredView();
  useUnreadableStores();
  const onImported = useCallback(
    (path: string, name: string) => {
      void addRecent({ path, name, lastOpened: new Date().toISOString() });
    },
    [addRecent],
  );
  const { importViaDialog, reopenRecent, isDragging } = useImport({ onImported });

  useEffect(markFramePainted, []);
  useEffect(() => preloadAfterStart(() => preloadTrackViews().then(rehearseTrackViews)), []);

  useEffect(() => {
    document.addEventListener('keydown', onHelpKey);
    return () => document.removeEventListener('keydown', onHelpKey);
  }, []);

  const onStartTour = useCallback(() => {
    void markComplete();
    setShowWelcome(false);
    setTourActive(true);
  }, [markComplete, setShowWelcome, setTourActive]);

  const onSkip = useCallback(() => {
    void markComplete();
    setShowWelcome(false);
  }, [markComplete, setShowWelcome]);

  const onComplete = useCallback(
    (trackId: string | null) => {
      setTourActive(false);
      if (trackId === null) return;
      setDemoTrackId(trackId);
      setShowPostTour(true);
    },
    [setTourActive],
  );

  const onKeep = useCallback(() => {
    setShowPostTour(false);
    setDemoTrackId(null);
  }, []);

  const onStartFresh = useCallback(async () => {
    if (demoTrackId !== null) {
      try {
        await commands.closeFile(demoTrackId);
      } catch {
        // The demo leaves the list whether or not the native side could close it.
      }
      removeFile(demoTrackId);
    }
    setShowPostTour(false);
    setDemoTrackId(null);
  }, [demoTrackId, removeFile]);

  return (
    <SidebarProvider open={sidebarOpen} onOpenChange={setSidebarOpen} className="h-svh min-h-0 overflow-hidden">
      <AppSidebar
        onImportClick={importViaDialog}
        recentFiles={recentFiles}
        onReopenRecent={reopenRecent}
        onOpenSettings={() => setSettingsOpen(true)}
      />
      <MainContent isDragging={isDragging} onImportClick={importViaDialog} />
      <Toaster theme="dark" position="bottom-right" richColors />
      <HelpPanel />
      {showWelcome && <WelcomeDialog onStartTour={onStartTour} onSkip={onSkip} />}
      {isTourActive && <GuidedTour onComplete={onComplete} />}
      {showPostTour && demoTrackId !== null && (
        <PostTourDialog demoTrackId={demoTrackId} onKeep={onKeep} onStartFresh={onStartFresh} />
      )}
      {settingsOpen && <SettingsDialog onClose={() => setSettingsOpen(false)} />}
    </SidebarProvider>
  );
}
