// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { createMemoryHistory } from "@tanstack/react-router";
import { buildRouter } from "./router";

describe("the router", () => {
  it.each([
    ["an unknown tab", "/glossary?tab=nonsense", undefined],
    ["a known tab", "/glossary?tab=rating", "rating"],
  ])("gives a route only the values its own check keeps: %s", async (_name, url, tab) => {
    const router = buildRouter(createMemoryHistory({ initialEntries: [url] }));
    await router.load();
    const match = router.state.matches.find((m) => m.routeId === "/glossary");
    expect((match?.search as { tab?: string }).tab).toBe(tab);
  });
});
