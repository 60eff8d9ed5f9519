import { cn } from "../lib/utils";

const tagClasses = "inline-flex h-4 min-w-4 items-center justify-center px-1 text-[10px] leading-none font-bold text-white";

export function OvertimeTag() {
  return <span className={cn(tagClasses, "bg-muted-foreground/70")}>OT</span>;
}

export function ForfeitTag() {
  return <span className={cn(tagClasses, "bg-muted-foreground/70")}>FF</span>;
}

// A player who left the match before its end.
export function LeftTag() {
  return <span className={cn(tagClasses, "bg-muted-foreground/70")}>left</span>;
}

export function ResultTag({ result }: { result: "W" | "L" }) {
  return <span className={cn(tagClasses, result === "W" ? "bg-green-600" : "bg-red-600")}>{result}</span>;
}
