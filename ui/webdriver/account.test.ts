// The Start, Store and Account pages of the real application against the fake maker's service: the
// update offer found at start, installed by hand from the download page, sign-in (a wrong
// password, in Vietnamese, then the right one) and sign-out, and the catalogue's search, filters and
// pictures.
import { existsSync } from "node:fs";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { VelloraApp, missingPrerequisite } from "./app";
import { labelled, mainButton, navButton, retype, seriousViolations, until } from "./pages";
import { FAKE_SERVICE, MakerService, recordingBrowser } from "./service";

const PRODUCTS = [
  { id: "fox", kind: "model", title: "Shop Fox", description: "A quick orange fox", tags: ["animal", "Orange"], format: "3d", featured: true, author: "Ana", gallery: 2, hasPreview: true },
  { id: "cat", kind: "model", title: "Sleepy Cat", description: "", tags: ["animal", "sleepy"], hasPreview: true },
  { id: "pack", kind: "bundle", title: "Bundle", description: "", tags: [] },
];

describe.skipIf(missingPrerequisite() !== null || !existsSync(FAKE_SERVICE))("account, updates and store with the maker's service", () => {
  let service: MakerService;
  let app: VelloraApp;
  let opened: () => string[] = () => [];

  beforeAll(async () => {
    service = await MakerService.start({
      accounts: [{ email: "a@example.test", password: "pw-a-long-enough", library: [] }],
      products: PRODUCTS,
      pictures: { fox: { preview: { size: 900 }, gallery: [{ size: 700 }, { size: 800 }] }, cat: { preview: { size: 600 } } },
      update: { version: "0.8.0", notes: "Faster." },
    });
    app = await VelloraApp.start({
      env: service.env(),
      beforeStart: (env) => {
        opened = recordingBrowser(env);
      },
    });
    await app.openSettings();
    // The start-up check (4 s after start) brings the window back to its start page when it finds the
    // update: the tests wait for it, so it cannot turn the page under a later test.
    await app.driver.executeScript(() => {
      const page = window as unknown as { __updateSeen?: boolean; __VELLORA_IPC__: { listen(event: string, handler: () => void): unknown } };
      page.__VELLORA_IPC__.listen("vask://update", () => (page.__updateSeen = true));
    });
  });
  afterAll(async () => {
    await app?.quit();
    service?.stop();
  });

  const text = (selector: string) => app.driver.findElement(By.css(selector)).getText();
  const who = () => app.driver.executeScript<string | null>(() => document.querySelector("nav .who")?.textContent ?? null);

  test("the update offer: installed by hand from the download page, on the start page and the account page", async () => {
    const { driver } = app;
    await until(driver, "the offer", async () => (await text("main .guide strong")) === "Đã có phiên bản 0.8.0!", 20_000);
    // Missed only if it came before the listener: then it is past already.
    await until(driver, "the start-up update event", () => driver.executeScript<boolean>(() => (window as unknown as { __updateSeen?: boolean }).__updateSeen === true), 20_000).catch(() => undefined);
    expect(await text("main .guide p")).toBe("Faster.");
    expect(await text("main .guide .btn.primary")).toBe("Mở trang tải xuống");
    expect(await seriousViolations(driver)).toEqual([]);
    await driver.findElement(By.css("main .guide .btn.primary")).click();
    await until(driver, "the download page opened from the start page", async () => opened().at(-1) === `${service.base}/download`);
    expect(await driver.findElements(By.css("main .note.bad"))).toHaveLength(0);

    const openedBefore = opened().length;
    await driver.findElement(navButton("Tài khoản")).click();
    await driver.findElement(mainButton("Kiểm tra cập nhật")).click();
    await until(driver, "the update found", async () => (await text("main .section:last-of-type .row small")) === "Đã có phiên bản 0.8.0.", 20_000);
    const download = await until(driver, "the manual download", async () => (await driver.findElements(mainButton("Mở trang tải xuống")))[0], 30_000);
    expect(await driver.findElements(mainButton("Cài đặt và khởi động lại"))).toHaveLength(0);
    await until(driver, "the manual-install note", async () => (await driver.findElements(By.css("main .note.warn"))).length === 1);
    expect(await seriousViolations(driver)).toEqual([]);
    await download.click();
    await until(driver, "the download page opened from the account page", async () => opened().length > openedBefore && opened().at(-1) === `${service.base}/download`);
  });

  test("sign-in refused, signed in, signed out; the password reset page; signed in again without the sign-out note", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Tài khoản")).click();
    await retype(await driver.findElement(labelled("Email")), "a@example.test");
    await retype(await driver.findElement(labelled("Mật khẩu")), "wrong-password");
    await driver.findElement(By.css("main .btn.primary")).click();
    await until(driver, "the refusal", async () => (await text("main .note.bad")) === "Sai email hoặc mật khẩu.", 20_000);
    expect(await driver.findElement(labelled("Email")).getAttribute("value")).toBe("a@example.test");

    await retype(await driver.findElement(labelled("Mật khẩu")), "pw-a-long-enough");
    await driver.findElement(By.css("main .btn.primary")).click();
    await until(driver, "signed in", async () => (await who()) === "a@example.test", 20_000);
    expect(await text("main .section .label")).toBe("a@example.test");
    expect(await seriousViolations(driver)).toEqual([]);

    await driver.findElement(mainButton("Đăng xuất")).click();
    await until(driver, "signed out", async () => (await text("main .note.ok")) === "Đã đăng xuất.", 20_000);
    expect(await who()).toBeNull();
    await driver.findElement(mainButton("Đặt lại mật khẩu")).click();
    await until(driver, "the reset page opened", async () => opened().at(-1) === `${service.base}/account#quen-mat-khau`);

    // The note spoke of the account that signed out: signing in again drops it.
    await retype(await driver.findElement(labelled("Email")), "a@example.test");
    await retype(await driver.findElement(labelled("Mật khẩu")), "pw-a-long-enough");
    await driver.findElement(By.css("main .btn.primary")).click();
    await until(driver, "signed in again", async () => (await who()) === "a@example.test", 20_000);
    expect(await text("main .section .label")).toBe("a@example.test");
    expect(await driver.findElements(By.css("main .note.ok"))).toHaveLength(0);
  });

  test("the catalogue: pictures, search, format filters and a product's detail", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Cửa hàng")).click();
    const names = () => driver.executeScript<string[]>(() => [...document.querySelectorAll("main .card .name")].map((e) => e.textContent ?? ""));
    await until(driver, "the catalogue", async () => JSON.stringify(await names()) === JSON.stringify(["Shop Fox", "Sleepy Cat"]), 20_000);
    await until(driver, "the pictures", () =>
      driver.executeScript<boolean>(() => [...document.querySelectorAll("main .card .thumb")].every((e) => (e as HTMLElement).style.backgroundImage.startsWith('url("blob:'))),
    );

    // Looked up each time: the results redraw the section the field sits in.
    const search = () => driver.findElement(labelled("Tìm nhân vật"));
    const chip = (label: string) => driver.findElement(By.xpath(`//main//button[contains(@class,"chip") and normalize-space(.)="${label}"]`));
    const cases: [string, string, string[] | string][] = [
      ["ORANGE", "Tất cả", ["Shop Fox"]],
      ["animal", "2D", ["Sleepy Cat"]],
      ["animal", "3D", ["Shop Fox"]],
      ["zebra", "Tất cả", "Không có kết quả nào phù hợp."],
      ["", "Tất cả", ["Shop Fox", "Sleepy Cat"]],
    ];
    for (const [words, filter, expected] of cases) {
      await until(driver, `typing "${words}"`, async () => {
        // The results redraw the controls around them: a lookup can go stale before its use.
        await retype(await search(), words);
        await chip(filter).click();
        return true;
      });
      if (typeof expected === "string") await until(driver, `"${expected}"`, async () => (await text("main .section:last-of-type p.muted")) === expected);
      else await until(driver, `${words} / ${filter}`, async () => JSON.stringify(await names()) === JSON.stringify(expected));
    }

    await driver.findElement(By.css("main .card")).click();
    await until(driver, "the detail", async () => (await text("main .section h2")) === "SHOP FOX" || (await text("main .section h2")) === "Shop Fox");
    const shots = await driver.findElements(By.css("main .shots button"));
    expect(await Promise.all(shots.map((b) => b.getAttribute("aria-label")))).toEqual(["Ảnh 1", "Ảnh 2", "Ảnh 3"]);
    // The detail scrolls into view smoothly; on a busy machine a click during the scroll can land beside
    // the button, so it is sent again until the choice shows (choosing a picture twice is harmless).
    await until(driver, "the third picture chosen", async () => {
      const third = (await driver.findElements(By.css("main .shots button")))[2];
      if ((await third.getAttribute("aria-pressed")) !== "true") await third.click();
      return (await third.getAttribute("aria-pressed")) === "true";
    });
    expect(await text("main .about")).toContain("của Ana");
    expect(await seriousViolations(driver)).toEqual([]);
    await driver.findElement(mainButton("Đóng")).click();
    await until(driver, "the detail closed", async () => (await driver.findElements(By.css("main .product"))).length === 0);
  });
});
