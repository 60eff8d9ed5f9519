// The settings dialog, the reset confirmation and the update toast in a real
// browser: the hidden word switches hacker mode on and brings its section,
// a failed reset step shows in the confirmation and stops it, and an update
// downloads with its progress in the toast.
import { join } from "node:path";

const DefaultFolder = "C:\\Users\\user\\Documents\\My Games\\Rocket League\\TAGame\\Demos";
const Update = { rid: 1, version: "0.2.0", currentVersion: "0.1.36", date: "2024-06-01T00:00:00Z", body: "Faster loading.\nFewer crashes." };

function fixtures(ctx, extra = {}) {
  return {
    ...ctx.baseFixtures(ctx.listed),
    replay_folder: { path: DefaultFolder, error: null, custom: false },
    metrics_cache_info: { entries: 42, bytes: 12_345_678 },
    auto_save_supported: true,
    set_auto_save: null,
    "plugin:updater|check": null,
    ...extra,
  };
}

async function openSettings(page) {
  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.locator("[data-shot=settings-dialog]");
  await dialog.getByText("42 replays · 11.8 MB").waitFor();
  return dialog;
}

// Screenshots of this scenario's own pieces only (the page under the dialog
// has its own checks).
async function shootOwn(page, artifacts, name, theme) {
  for (const shot of ["settings-dialog", "reset-dialog"]) {
    const element = page.locator(`[data-shot=${shot}]`);
    if ((await element.count()) === 0 || !(await element.isVisible())) continue;
    await element.screenshot({ path: join(artifacts, `ui-${name}-${shot}-${theme}.png`), animations: "disabled" });
  }
}

export default async function settingsScenario(ctx) {
  const { browser, server, check, openPage, args } = ctx;
  const shoot = (page, name, theme) => shootOwn(page, args.artifacts, name, theme);

  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, {
      fixtures: fixtures(ctx, { clear_metrics_cache: { __reject: "couldn't clear metrics cache: Permission denied (os error 13)" } }),
      theme,
      hash: "#/replays",
    });
    await page.getByRole("button", { name: "Settings" }).waitFor();
    let dialog = await openSettings(page);
    check((await dialog.getByText("Save every match").count()) === 0, `${theme}: no hacker-mode section before the word`);
    check((await dialog.getByText("C:\\…\\My Games\\Rocket League\\TAGame\\Demos").count()) === 1, `${theme}: the folder line shows the shortened default folder`);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    await page.keyboard.type("DnnxRortc");
    await page.getByText("Hacker mode on").waitFor();
    const autoSave = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "set_auto_save").map((c) => c.args));
    check(JSON.stringify(autoSave) === JSON.stringify([{ enabled: false, key: "F8" }]), `${theme}: the word switches hacker mode and tells the native auto-save`);
    await page.locator("[data-sonner-toast]").first().waitFor({ state: "detached", timeout: 10_000 });

    dialog = await openSettings(page);
    await dialog.getByText("Save every match").waitFor();
    check(true, `${theme}: the hacker-mode section shows once hacker mode is on`);
    await shoot(page, "settings", theme);

    await dialog.getByRole("button", { name: "Reset", exact: true }).click();
    const confirm = page.locator("[data-shot=reset-dialog]");
    await confirm.getByText("Reset Corvane?").waitFor();
    await shoot(page, "settings-reset", theme);
    await confirm.getByRole("button", { name: "Reset everything" }).click();
    await confirm.getByText("couldn't clear metrics cache: Permission denied (os error 13)").waitFor();
    const after = await page.evaluate(() => ({ calls: window.__calls.map((c) => c.cmd), theme: localStorage.getItem("theme"), hash: location.hash }));
    check(!after.calls.includes("plugin:store|clear") && !after.calls.includes("plugin:process|restart") && after.theme !== null && after.hash === "#/replays",
      `${theme}: a failed reset step shows in the confirmation and stops the reset`);
    await shoot(page, "settings-reset-failed", theme);
    await context.close();
  }

  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, {
      fixtures: fixtures(ctx, { "plugin:updater|check": Update, "plugin:updater|download_and_install": null, "plugin:process|restart": { __reject: "couldn't restart: Permission denied" } }),
      theme,
      hash: "#/replays",
    });
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Corvane 0.2.0 is available" });
    await toast.waitFor();
    check((await toast.textContent()).includes("Fewer crashes."), `${theme}: the update toast shows the release notes`);
    await page.waitForTimeout(500);
    await toast.screenshot({ path: join(args.artifacts, `ui-settings-update-toast-${theme}.png`), animations: "disabled" });

    // The download answers only once its progress has been seen, however slow the machine.
    await page.evaluate(() => window.__hold("plugin:updater|download_and_install"));
    await toast.getByRole("button", { name: "Install" }).click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "plugin:updater|download_and_install"));
    const eventName = await page.evaluate(() => window.__calls.find((c) => c.cmd === "plugin:updater|download_and_install").args.onEvent);
    await page.evaluate((name) => {
      window.__emit(name, { event: "Started", data: { contentLength: 3 * 1024 * 1024 } });
      window.__emit(name, { event: "Progress", data: { chunkLength: 1024 * 1024 } });
    }, eventName);
    await page.getByText("Downloading update… 1.0 MB / 3.0 MB").waitFor();
    check(true, `${theme}: the install toast follows the download against its length`);
    await page.locator("[data-sonner-toast]").filter({ hasText: "Downloading update…" }).screenshot({ path: join(args.artifacts, `ui-settings-update-progress-${theme}.png`), animations: "disabled" });
    await page.evaluate(() => window.__release("plugin:updater|download_and_install"));
    await page.getByText("Update failed").waitFor({ timeout: 10_000 });
    await page.getByText("couldn't restart: Permission denied").first().waitFor({ timeout: 10_000 });
    check((await page.getByText("couldn't restart: Permission denied").count()) === 1, `${theme}: a failed restart turns the toast into the failure`);
    await context.close();
  }
}
