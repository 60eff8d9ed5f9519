import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ComponentProps, type ReactNode } from "react";
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { PanelLeftIcon } from "lucide-react";
import { cn } from "../../lib/utils";
import { Button } from "./button";

// The collapsible navigation sidebar: 16rem wide and off-canvas when closed;
// in windows narrower than 768 px a slide-over sheet. Ctrl+B or Meta+B
// toggles whichever is in use.

export const SIDEBAR_WIDTH = "16rem";
export const MOBILE_QUERY = "(max-width: 767px)";

interface SidebarState {
  open: boolean;
  openMobile: boolean;
  isMobile: boolean;
  setOpenMobile: (open: boolean) => void;
  toggleSidebar: () => void;
}

const SidebarContext = createContext<SidebarState | null>(null);

export function useSidebar(): SidebarState {
  const state = useContext(SidebarContext);
  if (!state) throw new Error("useSidebar needs a SidebarProvider");
  return state;
}

function useMediaQuery(query: string): boolean {
  const read = () => typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(query).matches;
  const [matches, setMatches] = useState(read);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const list = window.matchMedia(query);
    const update = () => setMatches(list.matches);
    update();
    list.addEventListener("change", update);
    return () => list.removeEventListener("change", update);
  }, [query]);
  return matches;
}

// Whether a key press is the sidebar's toggle shortcut.
export function isSidebarShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): boolean {
  return event.key.toLowerCase() === "b" && (event.ctrlKey || event.metaKey);
}

export function SidebarProvider({ children, className }: { children: ReactNode; className?: string }) {
  const isMobile = useMediaQuery(MOBILE_QUERY);
  const [open, setOpen] = useState(true);
  const [openMobile, setOpenMobile] = useState(false);
  const toggleSidebar = useCallback(() => {
    if (isMobile) setOpenMobile((value) => !value);
    else setOpen((value) => !value);
  }, [isMobile]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isSidebarShortcut(event)) return;
      event.preventDefault();
      toggleSidebar();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [toggleSidebar]);

  const state = useMemo(() => ({ open, openMobile, isMobile, setOpenMobile, toggleSidebar }), [open, openMobile, isMobile, toggleSidebar]);
  return (
    <SidebarContext.Provider value={state}>
      <div className={cn("flex min-h-svh w-full", className)} style={{ "--sidebar-width": SIDEBAR_WIDTH } as React.CSSProperties}>
        {children}
      </div>
    </SidebarContext.Provider>
  );
}

export function Sidebar({ children, className }: { children: ReactNode; className?: string }) {
  const { open, isMobile, openMobile, setOpenMobile } = useSidebar();
  if (isMobile) {
    return (
      <DialogPrimitive.Root open={openMobile} onOpenChange={setOpenMobile}>
        <DialogPrimitive.Portal>
          <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50" />
          <DialogPrimitive.Content className="fixed inset-y-0 left-0 z-50 flex w-(--sidebar-width) flex-col bg-sidebar text-sidebar-foreground" style={{ "--sidebar-width": SIDEBAR_WIDTH } as React.CSSProperties}>
            <DialogPrimitive.Title className="sr-only">Navigation</DialogPrimitive.Title>
            <DialogPrimitive.Description className="sr-only">The application's pages</DialogPrimitive.Description>
            {children}
          </DialogPrimitive.Content>
        </DialogPrimitive.Portal>
      </DialogPrimitive.Root>
    );
  }
  return (
    <div data-state={open ? "expanded" : "collapsed"} className="relative shrink-0 transition-[width] duration-200" style={{ width: open ? SIDEBAR_WIDTH : 0 }}>
      <aside
        className={cn("fixed inset-y-0 left-0 z-10 flex w-(--sidebar-width) flex-col text-sidebar-foreground transition-transform duration-200", !open && "-translate-x-full", className)}
      >
        {children}
      </aside>
    </div>
  );
}

export function SidebarTrigger({ className, ...props }: ComponentProps<typeof Button>) {
  const { toggleSidebar } = useSidebar();
  return (
    <Button variant="ghost" size="icon-sm" aria-label="Toggle sidebar" className={className} onClick={toggleSidebar} {...props}>
      <PanelLeftIcon />
    </Button>
  );
}

export function SidebarInset({ className, ...props }: ComponentProps<"main">) {
  return <main className={cn("relative flex min-h-svh min-w-0 flex-1 flex-col", className)} {...props} />;
}
