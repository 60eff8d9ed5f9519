import { Fragment } from "react";

export interface HighlightPart {
  text: string;
  match: boolean;
}

// Splits `text` into plain and matching stretches of `query`, compared
// case-insensitively on the text as given: lower-casing can change a
// character's length, so positions are never taken from a lower-cased copy.
// Matches don't overlap.
export function highlightParts(text: string, query: string): HighlightPart[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [{ text, match: false }];
  const chars = Array.from(text);
  const parts: HighlightPart[] = [];
  let plain = "";
  let i = 0;
  while (i < chars.length) {
    let lowered = "";
    let j = i;
    while (j < chars.length && lowered.length < q.length) {
      lowered += chars[j]!.toLowerCase();
      j += 1;
    }
    if (lowered === q) {
      if (plain !== "") parts.push({ text: plain, match: false });
      plain = "";
      parts.push({ text: chars.slice(i, j).join(""), match: true });
      i = j;
    } else {
      plain += chars[i];
      i += 1;
    }
  }
  if (plain !== "") parts.push({ text: plain, match: false });
  return parts;
}

// The text with every match of the query marked; always text nodes.
export function SearchHighlight({ text, query }: { text: string; query: string }) {
  return (
    <>
      {highlightParts(text, query).map((part, index) =>
        part.match ? (
          <mark key={index} className="bg-amber-300/60 text-inherit dark:bg-amber-500/40">
            {part.text}
          </mark>
        ) : (
          <Fragment key={index}>{part.text}</Fragment>
        ),
      )}
    </>
  );
}
