// The glossary: every tab in light and dark, the tab kept in the address and
// saved only when chosen, and the metric search opening its modules.

const Tabs = [
  ["metrics", "Metrics"],
  ["rating", "Rating scale"],
  ["fundamentals", "Fundamentals"],
  ["impact", "Impact"],
  ["agency", "Agency"],
  ["normalization", "Normalization"],
  ["datasets", "Datasets"],
];

// The page scrolls inside its layout, so a tab taller than the window would
// be cut off: the window grows to the tab's height before the screenshot.
async function fitWindow(page) {
  const height = await page.evaluate(() => Math.max(...[...document.querySelectorAll("[data-shot]")].map((e) => e.scrollHeight)));
  await page.setViewportSize({ width: 1280, height: Math.min(Math.max(900, height + 200), 12_000) });
  await page.waitForTimeout(100);
}

const savedTabs = (page) =>
  page.evaluate(() => window.__calls.filter((c) => c.cmd === "plugin:store|set" && c.args.key === "glossaryTab").map((c) => c.args.value));

export default async function glossary({ browser, server, listed, check, settle, shoot, baseFixtures, openPage }) {
  for (const theme of ["light", "dark"]) {
    for (const [tab, title] of Tabs) {
      const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), theme, hash: `#/glossary?tab=${tab}` });
      await page.locator(`[data-shot=glossary-${tab}]`).waitFor();
      await page.getByRole("heading", { name: title, exact: true }).first().waitFor();
      await fitWindow(page);
      await shoot(page, "glossary", theme);
      if (theme === "light") check((await savedTabs(page)).length === 0, `the ${tab} tab from the address is shown and not saved`);
      await context.close();
    }
  }

  // Choosing a tab saves it and replaces the address.
  {
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), hash: "#/glossary?tab=impact" });
    await page.locator("[data-shot=glossary-impact]").waitFor();
    const entries = await page.evaluate(() => history.length);
    await page.getByRole("tab", { name: "Agency" }).click();
    await page.locator("[data-shot=glossary-agency]").waitFor();
    await page.waitForFunction(() => location.hash.includes("tab=agency"));
    check((await page.evaluate(() => history.length)) === entries, "choosing a tab adds no history entry");
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "plugin:store|set" && c.args.key === "glossaryTab"), null, { timeout: 5000 }).catch(() => {});
    check(JSON.stringify(await savedTabs(page)) === JSON.stringify(["agency"]), "choosing a tab saves it");
    await context.close();
  }

  // An invalid tab falls back to the saved one (here the default).
  {
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), hash: "#/glossary?tab=nonsense" });
    await page.locator("[data-shot=glossary-metrics]").waitFor();
    check(true, "an invalid tab falls back to the saved tab");
    await context.close();
  }

  // Searching opens every module with a match; closing one then typing on reopens it.
  {
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), hash: "#/glossary?tab=metrics" });
    await page.locator("[data-shot=glossary-metrics]").waitFor();
    const search = page.getByPlaceholder("Search metrics...");
    const modules = page.locator("[data-module]");
    const open = () => page.locator("[data-module][data-state=open]").count();
    // Every shown module open, and the list narrowed (not yet the whole list).
    const total = await modules.count();
    const allOpen = async () => {
      const shown = await modules.count();
      return shown > 1 && shown < total && (await open()) === shown;
    };
    await search.fill("boo");
    const searched = await settle(allOpen);
    const shown = await modules.count();
    check(searched, `a search opens all ${shown} matching modules`);
    await page.locator("[data-module=boost] button").first().click();
    check(await settle(async () => (await open()) === shown - 1), "a module closed during the search stays closed");
    await search.fill("boos");
    check(await settle(allOpen), "one more letter opens every matching module again");
    await fitWindow(page);
    await shoot(page, "glossary-search", "light");
    await search.fill("");
    check(await settle(async () => (await open()) === 0 && (await modules.count()) === total), "clearing the search restores the modules open before it");
    await context.close();
  }
}
