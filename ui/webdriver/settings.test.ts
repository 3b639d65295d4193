// The settings window of the real application in WebKitGTK, driven through WebKitWebDriver: the
// navigation, the language (pages and tray), every control of the Stream and AI control pages down
// to "config.json", the MCP server and the avatar window, the clipboard texts, the drawing of
// drop-downs and event addresses, the smallest window, and axe-core on each page.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { VelloraApp, correlation, freePort, inkColumns, missingPrerequisite, pixelOf } from "./app";
import { TrayPanel, clickOnScreen, movePointer, pressKey, readClipboard, screenColumn } from "./desktop";
import { NAV_EN, NAV_VI, boxOf, choose, currentPage, heading, labelled, mainButton, navButton, navTexts, retype, seriousViolations, until, type Box } from "./pages";

const missing = missingPrerequisite();

describe.skipIf(missing !== null)("settings window in the real application", () => {
  let app: VelloraApp;
  let tray: TrayPanel;
  let port: number;

  beforeAll(async () => {
    port = await freePort();
    app = await VelloraApp.start({
      // Only the MCP port is set: on a busy test machine the default one may be taken.
      config: { live: { mcp: { enabled: false, port } } },
      beforeStart: async (env) => {
        tray = await TrayPanel.start(env);
      },
    });
    await app.openSettings();
  });
  afterAll(async () => {
    await app?.quit();
    tray?.stop();
  });

  test("Vietnamese by default; the nine pages; English relabels the pages and the tray", async () => {
    const { driver } = app;
    expect(await driver.executeScript(() => document.documentElement.lang)).toBe("vi");
    expect(await navTexts(driver)).toEqual(NAV_VI);
    await tray.waitLabels(["Cài đặt…", "Bấm xuyên qua nhân vật", "Tạm dừng đọc thao tác", "Thoát Vellora"]);

    const violations: string[] = [];
    for (const label of NAV_VI) {
      await driver.findElement(navButton(label)).click();
      await until(driver, `page ${label}`, async () => (await currentPage(driver)) === label);
      await until(driver, `the heading of ${label}`, async () => (await heading(driver)) !== "");
      violations.push(...(await seriousViolations(driver)).map((v) => `${label}: ${v}`));
    }
    expect(violations).toEqual([]);

    await choose(await driver.findElement(By.css("nav select")), "en");
    await until(driver, "English navigation", async () => JSON.stringify(await navTexts(driver)) === JSON.stringify(NAV_EN));
    expect(await driver.executeScript(() => document.documentElement.lang)).toBe("en");
    expect(await heading(driver)).toBe("Account");
    await app.waitConfig((c) => c.language === "en", "language en");
    await tray.waitLabels(["Settings…", "Click-through", "Pause input", "Quit Vellora"]);
  });

  test("every Stream control writes its setting; the avatar window follows size and background", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Stream")).click();
    const select = (label: string) => driver.findElement(labelled(label));
    const steps: [string, () => Promise<void>, string, unknown][] = [
      ["privacy", async () => choose(await select("Typing privacy"), "hidden"), "privacy", "hidden"],
      ["background", async () => choose(await select("Background"), "green"), "background", "green"],
      ["frame rate", async () => choose(await select("Frame rate"), "30"), "fpsLimit", 30],
      ["mirror", async () => (await select("Mirror")).click(), "flip", true],
      ["always on top", async () => (await select("Always on top")).click(), "alwaysOnTop", false],
      ["click-through", async () => (await select("Click-through")).click(), "clickThrough", false],
      ["open at start", async () => (await select("Open settings at start")).click(), "openSettingsOnStart", false],
      ["keyboard", async () => (await select("Show keyboard")).click(), "showKeyboard", false],
      ["keyboard direction", async () => choose(await select("Keyboard direction"), "viewer"), "keyboardFacing", "viewer"],
      ["mouse", async () => (await select("Show mouse")).click(), "showMouse", false],
      ["eyes", async () => (await select("Eyes follow cursor")).click(), "eyesFollowMouse", false],
      ["language", async () => choose(await select("Interface language"), "auto"), "language", "auto"],
    ];
    for (const [name, act, key, value] of steps) {
      await act();
      await app.waitConfig((c) => c[key] === value, `${name}: ${key} = ${JSON.stringify(value)}`);
    }
    // "auto" follows the system's language (whichever it is here); the menu keeps the choice.
    const languageMenu = await driver.findElement(By.xpath("//main//select[option[@value='auto']]"));
    expect(await languageMenu.getAttribute("value")).toBe("auto");

    await choose(await driver.findElement(By.css("nav select")), "en");
    await app.waitConfig((c) => c.language === "en", "language en again");
    const size = await driver.findElement(labelled("Size"));
    await size.click();
    const before = Number(await size.getAttribute("value"));
    for (let i = 0; i < 4; i++) await size.sendKeys(Key.ARROW_RIGHT);
    const zoom = Math.round((before + 0.2) * 100) / 100;
    await app.waitConfig((c) => typeof c.zoom === "number" && Math.abs(c.zoom - zoom) < 1e-9, `zoom ${zoom}`);
    expect(await driver.findElement(By.css(".slider-value")).getText()).toBe(`${Math.round(zoom * 100)}%`);

    await app.switchTo("avatar");
    await until(driver, "the avatar window to resize", async () => {
      const width = await driver.executeScript<number>(() => window.innerWidth);
      return Math.abs(width - Math.round(460 * zoom)) <= 2;
    });
    await until(driver, "a green background", async () => pixelOf(await app.screenshot(), 3, 3) === "#00ff00");
    await app.switchTo("settings");
  });

  test("AI control: switch, a port taken once its entry ends, exact copies, token replaced and masked", async () => {
    const { driver } = app;
    await driver.findElement(navButton("AI control")).click();
    await driver.findElement(labelled("Enable AI control")).click();
    await app.waitConfig((c) => (c.live as { mcp: { enabled: boolean } }).mcp.enabled === true, "the MCP server on");
    const listening = (p: number) => `Listening on this computer only, at http://127.0.0.1:${p}/mcp.`;
    await until(driver, "the server to listen", async () => (await driver.findElement(By.css(".note.ok")).getText()) === listening(port), 20_000);
    // Every port the server is started on from now, as its status reports them.
    await driver.executeScript(() => {
      const started: unknown[] = [];
      (window as unknown as { started: unknown[] }).started = started;
      const ipc = (window as unknown as { __VELLORA_IPC__: { listen(event: string, handler: (record: { payload: unknown }) => void): Promise<unknown> } }).__VELLORA_IPC__;
      void ipc.listen("vask://live-status", ({ payload }) => {
        const mcp = (payload as { mcp?: { port?: unknown } } | null)?.mcp;
        if (mcp && mcp.port !== started.at(-1)) started.push(mcp.port);
      });
    });
    const started = () => driver.executeScript<number[]>(() => (window as unknown as { started: number[] }).started);
    const storedPort = () => (app.readConfig().live as { mcp: { port: number } }).mcp.port;
    const field = () => driver.findElement(labelled("Port"));

    // Typed a key at a time, 70000 passes 7000 and 47822 passes 4782, valid ports of their own.
    // Not taken: the entry ends (Enter, or leaving the field) with the stored port shown again.
    for (const [typed, end] of [["70000", Key.ENTER], ["80", Key.TAB]]) {
      await retype(await field(), typed);
      await (await field()).sendKeys(end);
      await until(driver, `the stored port shown after ${typed}`, async () => (await (await field()).getAttribute("value")) === String(port));
      expect(storedPort()).toBe(port);
    }
    await retype(await field(), "5000.4");
    await (await field()).sendKeys(Key.TAB);
    await app.waitConfig((c) => (c.live as { mcp: { port: number } }).mcp.port === 5000, "port 5000");
    expect(await (await field()).getAttribute("value")).toBe("5000");
    await until(driver, "the server on 5000", async () => (await started()).includes(5000));

    const next = await freePort();
    await retype(await field(), String(next));
    await (await field()).sendKeys(Key.ENTER);
    const saved = await app.waitConfig((c) => (c.live as { mcp: { port: number } }).mcp.port === next, `port ${next}`);
    expect(saved.live).toMatchObject({ twitch: { enabled: false }, mcp: { enabled: true, port: next } });
    await until(driver, "the server on the new port", async () => (await driver.findElement(By.css(".note.ok")).getText()) === listening(next), 20_000);
    // One restart: no port on the way.
    const ports = await started();
    expect(ports.slice(ports.lastIndexOf(5000) + 1)).toEqual([next]);

    const url = `http://127.0.0.1:${next}/mcp`;
    const token = () => readFileSync(join(app.dataFolder, "mcp-token"), "utf8").trim();
    const copy = async (button: string) => {
      await driver.findElement(mainButton(button)).click();
      await until(driver, `${button} confirmed`, async () => (await driver.findElements(mainButton("Copied"))).length === 1);
      return readClipboard(app.env);
    };
    const tokenShown = () => driver.findElements(By.css("main .mono")).then((found) => found[1].getText());

    expect(await tokenShown()).toBe("•".repeat(24));
    expect(await copy("Copy command")).toBe(`claude mcp add --transport http vask ${url} --header "Authorization: Bearer ${token()}"`);
    await until(driver, "the confirmation to end", async () => (await driver.findElements(mainButton("Copied"))).length === 0, 5000);
    const first = token();
    await driver.findElement(mainButton("New token")).click();
    await until(driver, "a new token", async () => token() !== first);
    expect(await tokenShown()).toBe("•".repeat(24));
    const configuration = JSON.parse(await copy("Copy configuration"));
    expect(configuration).toEqual({ mcpServers: { vask: { type: "http", url, headers: { Authorization: `Bearer ${token()}` } } } });
    await driver.findElement(mainButton("Show")).click();
    await until(driver, "the token shown", async () => (await tokenShown()) === token());
    expect(await driver.findElement(mainButton("Hide")).isDisplayed()).toBe(true);
  });

  test("the event addresses show where they differ", async () => {
    const { driver } = app;
    // The server is on (the test before switched it on): the four addresses are listed.
    await driver.findElement(navButton("Live events")).click();
    const fields = await until(driver, "the four addresses", async () => {
      const found = await driver.findElements(By.css("main input.code"));
      return found.length === 4 ? found : null;
    });
    for (const element of [fields[0], fields[3]]) await driver.executeScript((e: HTMLElement) => e.scrollIntoView({ block: "nearest" }), element);
    const boxes: Box[] = [];
    for (const element of fields) boxes.push(await boxOf(driver, element));
    // A screenshot taken once the scrolled page is drawn: each field's padding in the inputs' colour.
    const png = await until(driver, "the fields drawn", async () => {
      const shot = await app.screenshot();
      return boxes.every((box) => pixelOf(shot, Math.ceil(box.x) + 3, Math.round(box.y + box.height / 2)) === "#242833") ? shot : null;
    });
    // Inside the border, where the text is drawn.
    const profiles = boxes.map((box) => inkColumns(png, { x: Math.ceil(box.x) + 2, y: Math.ceil(box.y) + 2, width: Math.floor(box.width) - 4, height: Math.floor(box.height) - 4 }));
    // The same visible text gives the same profile (a correlation of 1); the four ends, about 0.5.
    const alike: string[] = [];
    for (let i = 0; i < 4; i++) {
      for (let j = i + 1; j < 4; j++) if (correlation(profiles[i], profiles[j]) > 0.95) alike.push(`rows ${i + 1} and ${j + 1}`);
    }
    expect(alike).toEqual([]);
  });

  test("a closed drop-down draws like the text fields: the inputs' panel with a line border", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Stream")).click();
    const select = await driver.findElement(labelled("Typing privacy"));
    await driver.executeScript((element: HTMLElement) => element.scrollIntoView({ block: "center" }), select);
    const box = await boxOf(driver, select);
    const left = Math.ceil(box.x);
    const middle = Math.round(box.y + box.height / 2);
    // Once the drop-down is drawn where the page says: its left edge in the line colour.
    const png = await until(driver, "the drop-down drawn", async () => {
      const shot = await app.screenshot();
      return pixelOf(shot, left, middle) === "#2e3340" ? shot : null;
    });
    expect(pixelOf(png, left + 4, middle)).toBe("#242833");
  });

  test("a drop-down's list has the page's colours, not the desktop theme's", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Stream")).click();
    const select = await driver.findElement(labelled("Typing privacy"));
    const chosen = await select.getAttribute("value");
    await driver.executeScript((element: HTMLElement) => element.scrollIntoView({ block: "center" }), select);
    // The window at the screen's left, clear of the avatar window in its bottom-right corner; where
    // its page starts on the screen, below the frame, as a pointer move tells the page.
    await driver.manage().window().setRect({ x: 0, y: 0 });
    const frame = await driver.manage().window().getRect();
    await driver.executeScript(() =>
      window.addEventListener("mousemove", (event) => ((window as unknown as { origin: number[] }).origin = [event.screenX - event.clientX, event.screenY - event.clientY]), { once: true }),
    );
    // Two moves: a pointer already at the first point sends no event for it.
    movePointer(app.env, frame.x + 110, frame.y + 110);
    movePointer(app.env, frame.x + 120, frame.y + 120);
    const [left, top] = await until(driver, "the page's place on the screen", () => driver.executeScript<number[] | null>(() => (window as unknown as { origin?: number[] }).origin ?? null));
    const box = await boxOf(driver, select);
    // The list opens below the field (the field's own focus ring, in the accent, is left out); its
    // options' texts start a few pixels in from its left edge.
    const list = () => screenColumn(app.env, left + box.x + 3, top + box.y + box.height + 6, 100);
    const accent = (column: string[]) => column.filter((colour) => colour === "#ff7a59").length;
    clickOnScreen(app.env, left + box.x + 20, top + box.y + box.height / 2);
    const opened = await until(driver, "the list with its chosen option in the accent", async () => {
      const column = list();
      return accent(column) >= 10 ? column : null;
    });
    expect(opened.filter((colour) => colour === "#ffffff")).toEqual([]);
    expect(opened).toContain("#1c1f28");
    pressKey(app.env, "Escape");
    await until(driver, "the list closed", async () => accent(list()) === 0);
    expect(await select.getAttribute("value")).toBe(chosen);
  });

  test("at the smallest window size the navigation fits, and every control of every page stays inside its section, buttons on one line", async () => {
    const { driver } = app;
    await driver.manage().window().setRect({ width: 760, height: 520 });
    await until(driver, "the smallest size", () => driver.executeScript<boolean>(() => window.innerWidth === 760 && window.innerHeight === 520));
    // The event links show while the server is on (the test before switched it on).
    const drawn: Record<string, string> = { "Live events": "main .section input.code", "Sự kiện trực tiếp": "main .section input.code", "Design your own": "main input.code", "Tự thiết kế": "main input.code" };
    const faults: string[] = [];
    for (const [language, pages] of [["vi", NAV_VI], ["en", NAV_EN]] as const) {
      await choose(await driver.findElement(By.css("nav select")), language);
      await until(driver, `the ${language} navigation`, async () => JSON.stringify(await navTexts(driver)) === JSON.stringify(pages));
      for (const label of pages) {
        await driver.findElement(navButton(label)).click();
        await until(driver, `page ${label}`, async () => (await currentPage(driver)) === label && (await heading(driver)) !== "");
        // The whole navigation in sight, the language menu and the account box at its foot included
        // (the current page's label is bold, and may take a second line).
        const hidden = await driver.executeScript<string[]>(() => {
          const nav = document.querySelector("nav.nav")!;
          const out = nav.scrollHeight > nav.clientHeight ? [`the navigation scrolls (${nav.scrollHeight} px)`] : [];
          for (const selector of ["nav select", "nav .account-box"]) {
            const box = document.querySelector(selector)!.getBoundingClientRect();
            if (box.top < 0 || box.bottom > window.innerHeight) out.push(`${selector} at ${box.top}..${box.bottom}`);
          }
          return out;
        });
        faults.push(...hidden.map((fault) => `${label}: navigation: ${fault}`));
        if (drawn[label]) await until(driver, `the code fields of ${label}`, async () => (await driver.findElements(By.css(drawn[label]))).length > 0);
        const found = await driver.executeScript<string[]>(() => {
          const out: string[] = [];
          for (const section of document.querySelectorAll("main .section")) {
            const box = section.getBoundingClientRect();
            const title = section.querySelector("h2")?.textContent ?? "";
            for (const control of section.querySelectorAll<HTMLElement>(".btn, input, select, textarea")) {
              const rect = control.getBoundingClientRect();
              if (rect.width === 0) continue;
              const name = control.textContent || control.getAttribute("aria-label");
              if (rect.left < box.left - 0.5 || rect.right > box.right + 0.5) out.push(`${title}: "${name}" past its section`);
              const text = document.createRange();
              text.selectNodeContents(control);
              if (control.classList.contains("btn") && text.getClientRects().length > 1) out.push(`${title}: "${name}" on two lines`);
            }
          }
          return out;
        });
        faults.push(...found.map((fault) => `${label}: ${fault}`));
      }
    }
    expect(faults).toEqual([]);
  });
});
