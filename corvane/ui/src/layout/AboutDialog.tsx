import { useEffect, useState } from "react";
import { BotIcon, PersonStandingIcon } from "lucide-react";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../components/ui/dialog";
import { openUrl } from "../lib/opener";
import { Logo } from "./Logo";

// Seven lines; two are listed twice, so they come up twice as often.
export const AboutQuotes = [
  "What a save! — every lobby, ever",
  "Calculated. — a teammate, after a whiff",
  "Rotate! — the third man, from the back post",
  "I got it! — two teammates at once",
  "Nice shot! — said without irony, once",
  "What a save! — every lobby, ever",
  "Calculated. — a teammate, after a whiff",
];

export function drawQuote(random: () => number = Math.random): string {
  return AboutQuotes[Math.floor(random() * AboutQuotes.length)] ?? AboutQuotes[0]!;
}

const SITE = "https://corvane.jasko.dev";

function ExternalLink({ href, children }: { href: string; children: string }) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noreferrer"
      className="underline underline-offset-4 hover:text-foreground"
      onClick={(event) => {
        event.preventDefault();
        openUrl(href).catch((error: unknown) => console.error("about: couldn't open link", error));
      }}
    >
      {children}
    </a>
  );
}

export function AboutDialog({ open, onOpenChange, version }: { open: boolean; onOpenChange: (open: boolean) => void; version: string | null }) {
  const [quote, setQuote] = useState(() => drawQuote());
  useEffect(() => {
    if (open) setQuote(drawQuote());
  }, [open]);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="text-center">
        <Logo className="mx-auto h-14" />
        <DialogTitle className="text-2xl">Corvane</DialogTitle>
        <DialogDescription>Find out why you're hardstuck.</DialogDescription>
        <p className="text-sm">
          {version ? `v${version} beta` : "Unknown"} · <ExternalLink href={SITE}>Website</ExternalLink>
        </p>
        <p className="text-sm italic">“{quote}”</p>
        <footer className="space-y-1 text-xs text-muted-foreground">
          <p>Not affiliated with or endorsed by Psyonix or Epic Games</p>
          <p>Corvane © {new Date().getFullYear()}</p>
          <p className="flex justify-center gap-3">
            <ExternalLink href={`${SITE}/privacy`}>Privacy</ExternalLink>
            <ExternalLink href={`${SITE}/terms`}>Terms</ExternalLink>
          </p>
          <p className="flex items-center justify-center gap-1">
            Built by a human <PersonStandingIcon className="size-3" /> with the help of an LLM <BotIcon className="size-3" />
          </p>
        </footer>
      </DialogContent>
    </Dialog>
  );
}
