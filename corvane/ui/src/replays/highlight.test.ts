import { describe, expect, it } from "vitest";
import { highlightParts } from "./highlight";

const marked = (text: string, query: string) => highlightParts(text, query).map((part) => (part.match ? `[${part.text}]` : part.text)).join("");

describe("search highlight", () => {
  it.each([
    ["case-insensitive, original case kept", "RocketMan rocket", "ROCKET", "[Rocket]Man [rocket]"],
    ["matches don't overlap", "aaaa", "aa", "[aa][aa]"],
    ["empty query", "Text", "  ", "Text"],
    ["regular-expression characters are plain text", "a.b (c)+[d]*", ".b (c)+", "a[.b (c)+][d]*"],
    // "İ" lower-cases to two code units: positions from a lower-cased copy
    // would mark the wrong letters after it.
    ["a character that grows when lower-cased", "İstanbul Bul", "bul", "İstan[bul] [Bul]"],
    ["micro signs", "µµµ", "µ", "[µ][µ][µ]"],
  ])("%s", (_name, text, query, expected) => {
    expect(marked(text, query)).toBe(expected);
  });
});
