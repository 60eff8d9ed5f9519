import { useEffect, useState } from "react";
import { Loader2Icon } from "lucide-react";
import { cn } from "../lib/utils";

// A spinner with a quip that changes every few seconds while something loads.

export const LoadingQuips: readonly string[] = [
  "Stuck in Rule #1...",
  "Patching the heavy car bug...",
  "Waiting for 'left' to go...",
  "What a save! What a save! What a save!",
  "Keeping the ball up...",
  "Tactically whiffing...",
  "Currently peaking...",
  "Feels backflip.",
  "Gol.",
  "Looking for better teammates...",
  "This is Rocket League!",
  "This is not Rocket League.",
  "Waiting for the boost spawn...",
  "Calculating the calculated...",
  "Reading unreadable bounces...",
  "Counting crossbar hits...",
  "Counting ego challenges...",
  "Converting misses to fakes...",
  "Processing µµµ's in player names...",
  "Dashing the waves...",
  "Resetting the flips...",
  "Choosing boost over ball...",
  "Choosing ball over boost??",
  "Whiffing an open net...",
];

export const QUIP_INTERVAL_MS = 3000;

export function firstQuipIndex(count: number, random: () => number = Math.random): number {
  if (count < 2) return 0;
  return Math.min(count - 1, Math.floor(random() * count));
}

// A random index other than the current one; 0 with fewer than two quips.
export function nextQuipIndex(current: number, count: number, random: () => number = Math.random): number {
  if (count < 2) return 0;
  const pick = Math.min(count - 2, Math.floor(random() * (count - 1)));
  return pick >= current ? pick + 1 : pick;
}

export function LoadingIndicator({ quips = LoadingQuips, className }: { quips?: readonly string[]; className?: string }) {
  const [index, setIndex] = useState(() => firstQuipIndex(quips.length));
  useEffect(() => {
    if (quips.length < 2) return;
    const timer = setInterval(() => setIndex((current) => nextQuipIndex(current, quips.length)), QUIP_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [quips.length]);
  return (
    <div role="status" className={cn("flex items-center justify-center gap-2 py-10 text-sm text-muted-foreground", className)}>
      <Loader2Icon aria-hidden className="size-4 animate-spin" />
      <span data-quip="">{quips[index] ?? quips[0]}</span>
    </div>
  );
}
