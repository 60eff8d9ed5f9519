import { useEffect, useRef, useState } from "react";
import { SearchIcon } from "lucide-react";
import { cn } from "../lib/utils";

export const SEARCH_DEBOUNCE_MS = 200;

// A search field whose text reaches `onChange` 200 ms after the last key.
export function SearchBox({ value, onChange, placeholder, className }: { value: string; onChange: (text: string) => void; placeholder: string; className?: string }) {
  const [text, setText] = useState(value);
  const latest = useRef(onChange);
  latest.current = onChange;
  useEffect(() => setText(value), [value]);
  useEffect(() => {
    if (text === value) return;
    const timer = setTimeout(() => latest.current(text), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [text, value]);
  return (
    <label className={cn("flex h-9 items-center gap-2 border border-border bg-input px-3", className)}>
      <SearchIcon className="size-4 text-muted-foreground" />
      <input
        type="search"
        aria-label={placeholder}
        placeholder={placeholder}
        className="w-full bg-transparent text-sm outline-none"
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
    </label>
  );
}
