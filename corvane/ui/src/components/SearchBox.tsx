import { useEffect, useRef, useState } from "react";
import { SearchIcon, XIcon } from "lucide-react";
import { cn } from "../lib/utils";

export const SEARCH_DEBOUNCE_MS = 200;

// A search field whose text reaches `onChange` `debounceMs` after the last
// key (at once for 0 or less); a new `value` from the owner replaces the
// typed text, and "Clear search" empties it at once.
export function SearchBox({
  value,
  onChange,
  placeholder = "Search...",
  ariaLabel,
  autoFocus = false,
  debounceMs = SEARCH_DEBOUNCE_MS,
  className,
}: {
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  ariaLabel?: string;
  autoFocus?: boolean;
  debounceMs?: number;
  className?: string;
}) {
  const [text, setText] = useState(value);
  const latest = useRef(onChange);
  latest.current = onChange;
  // The last text reported or received, so a debounced report never repeats it.
  const reported = useRef(value);
  useEffect(() => {
    reported.current = value;
    setText(value);
  }, [value]);
  useEffect(() => {
    if (text === reported.current || debounceMs <= 0) return;
    const timer = setTimeout(() => {
      reported.current = text;
      latest.current(text);
    }, debounceMs);
    return () => clearTimeout(timer);
  }, [text, debounceMs]);
  const report = (next: string) => {
    reported.current = next;
    latest.current(next);
  };
  return (
    <label className={cn("flex h-9 items-center gap-2 border border-border bg-input px-3", className)}>
      <SearchIcon aria-hidden className="size-4 shrink-0 text-muted-foreground" />
      <input
        type="search"
        aria-label={ariaLabel ?? placeholder}
        placeholder={placeholder}
        autoFocus={autoFocus}
        className="w-full bg-transparent text-sm outline-none [&::-webkit-search-cancel-button]:hidden"
        value={text}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          if (debounceMs <= 0) report(next);
        }}
      />
      {text !== "" ? (
        <button
          type="button"
          aria-label="Clear search"
          className="flex size-5 shrink-0 cursor-pointer items-center justify-center text-muted-foreground hover:text-foreground"
          onClick={() => {
            setText("");
            report("");
          }}
        >
          <XIcon aria-hidden className="size-3.5" />
        </button>
      ) : null}
    </label>
  );
}
