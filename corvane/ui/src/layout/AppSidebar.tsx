import { BookOpenIcon, InfoIcon, LayoutGridIcon, ListIcon, SettingsIcon, StarIcon } from "lucide-react";
import { useNavigate, useRouterState } from "@tanstack/react-router";
import { Sidebar, useSidebar } from "../components/ui/sidebar";
import { activeNavKey } from "../lib/search";
import { cn } from "../lib/utils";
import { Logo } from "./Logo";

export const NavItems = [
  { key: "/", label: "Overview", icon: LayoutGridIcon },
  { key: "/rating", label: "Rating", icon: StarIcon },
  { key: "/replays", label: "Replays", icon: ListIcon },
  { key: "/glossary", label: "Glossary", icon: BookOpenIcon },
] as const;

export const NavActions = [
  { key: "about", label: "About", icon: InfoIcon },
  { key: "settings", label: "Settings", icon: SettingsIcon },
] as const;

export type LayoutDialog = (typeof NavActions)[number]["key"];

const itemClasses = "relative flex w-full cursor-pointer items-center gap-2 px-3 py-2 text-sm hover:bg-sidebar-accent [&_svg]:size-4";

export function AppSidebar({ version, onOpenDialog }: { version: string | null; onOpenDialog: (dialog: LayoutDialog) => void }) {
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  const navigate = useNavigate();
  const { isMobile, setOpenMobile } = useSidebar();
  const active = activeNavKey(pathname);
  // The slide-over sheet closes once a page or dialog is chosen.
  const closeSheet = () => {
    if (isMobile) setOpenMobile(false);
  };
  return (
    <Sidebar>
      <div className="flex items-center gap-3 px-4 py-5">
        <Logo className="h-7" />
        <div className="leading-tight">
          <div className="font-semibold">Corvane</div>
          <div className="text-xs text-muted-foreground">{version ? `v${version} beta` : "beta"}</div>
        </div>
      </div>
      <nav className="flex flex-1 flex-col gap-0.5 px-2" aria-label="Pages">
        {NavItems.map(({ key, label, icon: Icon }) => (
          <button
            key={key}
            type="button"
            aria-current={key === active ? "page" : undefined}
            className={cn(itemClasses, key === active ? "font-medium text-foreground" : "text-muted-foreground")}
            onClick={() => {
              closeSheet();
              void navigate({ to: key });
            }}
          >
            {key === active ? <span className="absolute inset-y-1 left-0 w-0.5 bg-amber-500" /> : null}
            <Icon />
            {label}
          </button>
        ))}
      </nav>
      <div className="flex flex-col gap-0.5 px-2 pb-4">
        {NavActions.map(({ key, label, icon: Icon }) => (
          <button key={key} type="button" className={cn(itemClasses, "text-muted-foreground")} onClick={() => {
              closeSheet();
              onOpenDialog(key);
            }}>
            <Icon />
            {label}
          </button>
        ))}
      </div>
    </Sidebar>
  );
}
