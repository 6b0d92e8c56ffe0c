// Chromium for page tests: Debian's build, headless, never a downloaded browser, and a guard
// that fails a test on any content-security-policy violation or uncaught page error.
import { mkdir } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.KOVA_CHROMIUM || '/usr/bin/chromium';

// Quiet, offline, and workable as root without a display. Playwright adds its own fresh
// temporary --user-data-dir for every launch and removes it on close.
const ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** How long one page action may take before the test fails. Generous: a busy 2-core CI machine runs
 * several browsers at once, and these limits only catch hangs. */
export const ACTION_TIMEOUT_MS = 30_000;
/** The per-test limit for page tests (node:test `timeout`). */
export const PAGE_TEST_TIMEOUT_MS = 120_000;

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    timeout: 60_000,
  });
}

/**
 * Watches a page for problems that must fail any page test: content-security-policy violations
 * (the DOM event in every frame, Chromium's console report, requests blocked by the policy, and
 * the test server's violation reports, which alone cover workers) and uncaught errors. Console
 * errors fail too unless a pattern in `allowConsole` matches them.
 */
export async function guardPage(page, { server, allowConsole = [] } = {}) {
  const problems = [];
  const violations = [];
  let reportsSeen = server ? server.reports.length : 0;

  await page.exposeBinding('__kovaTestViolation', (_source, v) => {
    violations.push(v);
    problems.push(`policy violation: ${v.directive} refused ${v.blocked || '(inline)'} at ${v.where}`);
  });
  // The test server repeats the policy as report-only; its reports count, its events and
  // console lines would only say the same thing twice.
  await page.addInitScript(() => {
    addEventListener(
      'securitypolicyviolation',
      (e) =>
        e.disposition === 'enforce' &&
        globalThis.__kovaTestViolation?.({
          directive: e.effectiveDirective,
          blocked: e.blockedURI,
          where: `${e.sourceFile || e.documentURI}:${e.lineNumber}`,
          sample: e.sample,
        }),
      true,
    );
  });
  page.on('console', (msg) => {
    const text = msg.text();
    if (/policy is report-only/i.test(text)) return;
    if (/Content[- ]Security[- ]Policy/i.test(text)) {
      problems.push(`policy report in console: ${text}`);
    } else if (msg.type() === 'error' && !allowConsole.some((re) => re.test(text))) {
      problems.push(`console error: ${text}`);
    }
  });
  page.on('pageerror', (err) => problems.push(`uncaught error: ${err.message}`));
  page.on('requestfailed', (req) => {
    const why = req.failure()?.errorText ?? '';
    if (/BLOCKED_BY_CSP/i.test(why)) problems.push(`request blocked by policy: ${req.url()}`);
  });

  return {
    problems,
    violations,
    /** Waits until reports the page has already sent are in, then fails on any problem. */
    async assertClean() {
      await settle(page);
      if (server) {
        await server.quiet();
        for (const r of server.reports.slice(reportsSeen)) {
          problems.push(
            `policy violation report: ${r['effective-directive'] ?? r['violated-directive']} refused ` +
              `${r['blocked-uri'] || '(inline)'} at ${r['source-file'] ?? r['document-uri']}:${r['line-number'] ?? '?'}`,
          );
        }
        reportsSeen = server.reports.length;
      }
      if (problems.length > 0) {
        throw new Error(`page problems:\n  ${problems.join('\n  ')}`);
      }
    },
  };
}

/**
 * Runs `fn(arg)` in the page, awaiting what it answers, until that is truthy, and answers it.
 * Playwright's waitForFunction takes a returned promise itself as truthy, so it cannot wait on an
 * editor handle's asynchronous answers.
 */
export async function pageUntil(page, fn, arg, { timeout = 60_000, what = String(fn) } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** A round trip through the page, after which earlier binding calls have been delivered. */
export async function settle(page) {
  if (page.isClosed()) return;
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0))).catch(() => {});
}

function artifactsDir() {
  return process.env.KOVA_TEST_ARTIFACTS || path.join(os.tmpdir(), 'kova-web-test-artifacts');
}

/**
 * Runs fn(page, guard) in a fresh browser context, then requires the guard to be clean. On
 * failure a screenshot of the page goes to the artifacts folder and its path to the test log.
 */
export async function withPage(t, { browser, server }, fn, { allowConsole } = {}) {
  const context = await browser.newContext();
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  const page = await context.newPage();
  const guard = await guardPage(page, { server, allowConsole });
  try {
    await fn(page, guard);
    await guard.assertClean();
  } catch (err) {
    const file = path.join(artifactsDir(), `${t.fullName ?? t.name}.png`.replace(/[^\w.-]+/g, '_'));
    try {
      await mkdir(path.dirname(file), { recursive: true });
      await page.screenshot({ path: file, fullPage: true, timeout: 5_000 });
      t.diagnostic(`screenshot: ${file}`);
    } catch (shotErr) {
      t.diagnostic(`no screenshot: ${shotErr.message}`);
    }
    throw err;
  } finally {
    await context.close();
  }
}
