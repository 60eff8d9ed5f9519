import { useEffect, useState } from "react";
import { Outlet, useNavigate, useRouterState } from "@tanstack/react-router";
import blurDark from "../assets/blur-dark.png";
import { Toaster } from "../components/ui/sonner";
import { SidebarInset, SidebarProvider, SidebarTrigger } from "../components/ui/sidebar";
import { Kbd, Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "../components/ui/tooltip";
import { isInsideShell } from "../lib/bridge";
import { appVersion } from "../lib/commands";
import { replayDisplayName } from "../lib/format";
import { modifierKeyLabel } from "../lib/keys";
import { openReplay } from "../lib/navigation";
import { activeNavKey } from "../lib/search";
import { resolveTheme, systemPrefersDark, DARK_SCHEME_QUERY } from "../lib/theme";
import type { ReplaySummary } from "../lib/types";
import { NewReplayListener } from "../replays/NewReplayListener";
import { HackerModeListener } from "../settings/HackerModeListener";
import { SettingsDialog } from "../settings/SettingsDialog";
import { UpdateNotifier } from "../settings/UpdateNotifier";
import { ratingSeams } from "../stores/seams";
import { useReplayStore } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";
import { AboutDialog } from "./AboutDialog";
import { AppSidebar, NavItems, type LayoutDialog } from "./AppSidebar";
import { BackButton } from "./BackButton";
import { Breadcrumbs, type Crumb } from "./Breadcrumbs";
import { UserSwitcher } from "./UserSwitcher";

export function BackgroundImage() {
  return (
    <div aria-hidden className="pointer-events-none fixed inset-0 overflow-hidden">
      <img
        src={blurDark}
        alt=""
        className="h-full w-full object-cover opacity-70 [filter:hue-rotate(160deg)_invert(1)] dark:opacity-80 dark:[filter:none]"
      />
      <div className="absolute inset-0 bg-[radial-gradient(var(--color-zinc-500)_1px,transparent_1px)] bg-size-[16px_16px] opacity-20 dark:opacity-[.11]" />
    </div>
  );
}

// The theme setting with "system" resolved, followed live.
export function useResolvedTheme(): "light" | "dark" {
  const theme = useSettingsStore((state) => state.theme);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_SCHEME_QUERY);
    const update = () => setPrefersDark(query.matches);
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, []);
  return resolveTheme(theme, prefersDark);
}

function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    appVersion().then(
      (text) => live && setVersion(typeof text === "string" ? text : null),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}

// Picks the player of most replays once settings are loaded and nobody is
// chosen, and keeps the rating index filled for the chosen player.
function usePlayerUpkeep() {
  const loaded = useSettingsStore((state) => state.loaded);
  const selectedUserKey = useSettingsStore((state) => state.selectedUserKey);
  const setSelectedUserKey = useSettingsStore((state) => state.setSelectedUserKey);
  const users = useReplayStore((state) => state.users);
  const replays = useReplayStore((state) => state.replays);
  useEffect(() => {
    const first = users[0];
    if (loaded && selectedUserKey === null && first) setSelectedUserKey(first.key);
  }, [loaded, selectedUserKey, users, setSelectedUserKey]);
  useEffect(() => {
    if (selectedUserKey !== null) ratingSeams().backfillRatings(replays, selectedUserKey);
  }, [replays, selectedUserKey]);
}

function useCrumbs(): Crumb[] {
  const navigate = useNavigate();
  const { pathname, detail } = useRouterState({
    select: (state) => {
      const match = state.matches.find((m) => m.routeId === "/replays/detail");
      const search = match?.search as { path?: string } | undefined;
      return {
        pathname: state.location.pathname,
        detail: match?.loaderData ? { path: search?.path ?? "", summary: match.loaderData as ReplaySummary } : null,
      };
    },
  });
  const active = activeNavKey(pathname);
  const label = NavItems.find((item) => item.key === active)?.label ?? "Overview";
  const crumbs: Crumb[] = [{ label, onClick: () => void navigate({ to: active }) }];
  if (detail && pathname.startsWith("/replays/detail")) crumbs.push({ label: replayDisplayName(detail.path, detail.summary.replay_name) });
  return crumbs;
}

export function AppLayout() {
  const [dialog, setDialog] = useState<LayoutDialog | null>(null);
  const version = useAppVersion();
  const theme = useResolvedTheme();
  const crumbs = useCrumbs();
  usePlayerUpkeep();
  return (
    <TooltipProvider>
      <Toaster theme={theme} />
      <UpdateNotifier />
      {isInsideShell() ? <NewReplayListener onOpenReplay={(path) => openReplay(path)} /> : null}
      <HackerModeListener />
      <SettingsDialog open={dialog === "settings"} onOpenChange={(open) => setDialog(open ? "settings" : null)} />
      <AboutDialog open={dialog === "about"} onOpenChange={(open) => setDialog(open ? "about" : null)} version={version} />
      <BackgroundImage />
      <SidebarProvider className="relative">
        <AppSidebar version={version} onOpenDialog={setDialog} />
        <SidebarInset className="h-svh overflow-y-auto p-4">
          <header className="mb-4 flex items-center gap-2">
            <Tooltip>
              <TooltipTrigger asChild>
                <SidebarTrigger />
              </TooltipTrigger>
              <TooltipContent>
                Toggle sidebar <Kbd>{modifierKeyLabel()}</Kbd>
                <Kbd>B</Kbd>
              </TooltipContent>
            </Tooltip>
            <BackButton />
            <div className="mx-1 h-4 w-px bg-border" />
            <Breadcrumbs crumbs={crumbs} />
            <div className="ml-auto">
              <UserSwitcher />
            </div>
          </header>
          <Outlet />
        </SidebarInset>
      </SidebarProvider>
    </TooltipProvider>
  );
}
