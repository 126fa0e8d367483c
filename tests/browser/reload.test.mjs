// A gauge's plug-in reloaded under `serve --watch`, as the pilot sees it on
// both pages: a new build renamed into place reads "Belvan reloaded hh:mm:ss",
// a broken file "Belvan not reloaded: " and why, and the panel draws on.
import assert from "node:assert/strict";
import { copyFile, mkdtemp, readdir, readFile, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, glidepanel, startServer, waitFor } from "./harness.mjs";

const builtPlugins = join(dirname(dirname(glidepanel)), "gauges");

describe("reloads on the bench page and the cockpit", () => {
  let plugins, server, browser, bench, cockpit;
  const problems = [];
  before(async () => {
    plugins = await mkdtemp(join(tmpdir(), "glidepanel-plugins-"));
    for (const file of await readdir(builtPlugins))
      if (file.endsWith(".so")) await copyFile(join(builtPlugins, file), join(plugins, file));
    server = await startServer(["--watch", "--plugins", plugins]);
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
    const open = async path => {
      const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
      page.on("pageerror", error => problems.push(error.message));
      await page.goto(server.url + path);
      return page;
    };
    bench = await open("/");
    cockpit = await open("/cockpit");
    // Both pages have the state before the reload: what it holds then is old news.
    await waitFor("the cockpit's state", () => cockpit.evaluate(() => window.cockpit?.state() != null));
    await waitFor("the bench page's state", () => bench.evaluate(() => /^frame/.test(document.getElementById("status").textContent)));
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    await server?.cleanUp();
    if (plugins) await rm(plugins, { recursive: true, force: true });
  });

  // Written beside the plug-in and renamed over it, as a build's last step.
  const replace = async (bytes) => {
    await writeFile(join(plugins, "Belvan.so.part"), bytes);
    await rename(join(plugins, "Belvan.so.part"), join(plugins, "Belvan.so"));
  };
  const shown = (page, selector) => page.evaluate(s => {
    const e = document.querySelector(s);
    return e && !e.hidden ? { text: e.textContent, failed: e.classList.contains("failed") } : null;
  }, selector);

  it("says a new build was reloaded, with the time", async () => {
    await replace(await readFile(join(plugins, "Belvix.so")));
    const reloaded = /^Belvan reloaded \d\d:\d\d:\d\d$/;
    const onBench = await waitFor("the bench page's note", async () => {
      const note = await shown(bench, "#reload");
      return note && reloaded.test(note.text) && note;
    }, 8000);
    assert.equal(onBench.failed, false);
    await waitFor("the reload in the event log", () =>
      bench.evaluate(() => /Belvan reloaded \d\d:\d\d:\d\d/.test(document.getElementById("log").textContent)), 8000);
    const onCockpit = await waitFor("the cockpit's note", async () => {
      const note = await shown(cockpit, "#note");
      return note && reloaded.test(note.text) && note;
    }, 8000);
    assert.equal(onCockpit.failed, false);
  });

  it("says why a broken file was not, and the panel draws on", async () => {
    await replace("not a plug-in at all");
    const refused = /^Belvan not reloaded: .*Belvan\.so: cannot load: /;
    for (const [page, selector] of [[bench, "#reload"], [cockpit, "#note"]]) {
      const note = await waitFor(`${selector}`, async () => {
        const shownNote = await shown(page, selector);
        return shownNote && refused.test(shownNote.text) && shownNote;
      }, 8000);
      assert.equal(note.failed, true, note.text);
    }
    const frames = await cockpit.evaluate(() => window.cockpit.view.frames);
    await server.api("variables", { 61: 120 });
    await waitFor("the cockpit drawing on", () => cockpit.evaluate(n => window.cockpit.view.frames > n, frames));
    assert.deepEqual(problems, []);
  });
});
