// Drives Debian's chromium, headless, through the sign-in pages of a real tovirunner-services:
// sign up two players, sign out and in again, ask and accept a friendship, and let a native
// app sign in through the OAuth code flow on a loopback redirect. Screenshots go to the
// folder given as the second argument.
//
// usage: node signin.mjs SERVER_BINARY SCREENSHOT_DIR
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [serverBinary, shotDir] = process.argv.slice(2);
const chromium = process.env.TOVI_CHROMIUM || '/usr/bin/chromium';
mkdirSync(shotDir, { recursive: true });
const dataDir = mkdtempSync(join(tmpdir(), 'tovi-browser-data-'));
const profileDir = mkdtempSync(join(tmpdir(), 'tovi-browser-profile-'));

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(serverBinary, ['--listen', '127.0.0.1:0', '--data', dataDir, '--no-request-log'],
                        { stdio: ['ignore', 'ignore', 'pipe'] });
    let seen = '';
    child.stderr.on('data', (chunk) => {
      seen += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (m) resolve({ child, base: m[1] });
    });
    child.on('exit', (code) => reject(new Error(`server stopped (${code}): ${seen}`)));
  });
}

async function fill(page, values) {
  for (const [selector, text] of Object.entries(values)) {
    await page.$eval(selector, (el) => { el.value = ''; });
    await page.type(selector, text);
  }
}

async function submit(page, selector = 'form button[type=submit]') {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

async function signUp(page, base, name, display, password, shot) {
  await page.goto(`${base}/signup`);
  await fill(page, { '#name': name, '#display_name': display, '#password': password });
  if (shot) await page.screenshot({ path: join(shotDir, shot) });
  await submit(page);
  check(page.url() === `${base}/friends`, `after sign-up: ${page.url()}: ${await page.$eval('main', (el) => el.textContent)}`);
}

const { child: server, base } = await startServer();
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', `--user-data-dir=${profileDir}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
                                         defaultViewport: { width: 900, height: 640 } });
try {
  const ada = await browser.newPage();
  await signUp(ada, base, 'ada', 'Ada Lovelace', 'analytical engine', 'signup.png');

  // Sign out, then in again.
  await submit(ada, 'form[action="/signout"] button');
  check(ada.url().startsWith(`${base}/signin`), `after sign-out: ${ada.url()}`);
  await fill(ada, { '#name': 'ada', '#password': 'wrong password' });
  await submit(ada);
  check((await ada.$eval('#error', (el) => el.textContent)).includes('Wrong'), 'a wrong password is refused');
  await fill(ada, { '#name': 'ada', '#password': 'analytical engine' });
  await ada.screenshot({ path: join(shotDir, 'signin.png') });
  await submit(ada);
  check(ada.url() === `${base}/friends`, `after sign-in: ${ada.url()}`);

  // A second player in a context of its own asks Ada; Ada accepts on her page.
  const other = await browser.createBrowserContext();
  const bob = await other.newPage();
  await signUp(bob, base, 'bob', 'Bob Babbage', 'difference engine');
  await fill(bob, { '#friend': 'ada' });
  await submit(bob, 'form[action="/friends"] button');
  check((await bob.content()).includes('Request sent'), 'the request is sent');
  await ada.reload();
  check((await ada.content()).includes('Bob Babbage (bob)'), 'Ada sees the request');
  await submit(ada, '#requests button');
  check((await ada.$eval('#message', (el) => el.textContent)).includes('now friends'), 'Ada accepts');
  check((await ada.$eval('#friends', (el) => el.textContent)).includes('Bob Babbage'), 'Bob is listed');
  await ada.screenshot({ path: join(shotDir, 'friends.png') });

  // A native app's sign-in: the browser ends at the app's loopback address with a code.
  const verifier = randomBytes(48).toString('base64url');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const codes = [];
  const app = createServer((req, res) => {
    // Only the redirect counts: the browser may also ask the page's host for a favicon.
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/callback') codes.push(url.searchParams);
    res.end('signed in');
  });
  await new Promise((resolve) => app.listen(0, '127.0.0.1', resolve));
  const redirect = `http://127.0.0.1:${app.address().port}/callback`;
  const authorize = `${base}/oauth/authorize?` + new URLSearchParams({
    response_type: 'code', client_id: 'tovirunner', redirect_uri: redirect, code_challenge: challenge,
    code_challenge_method: 'S256', scope: 'public_profile', state: 'run-42' });
  await ada.goto(authorize);
  await ada.screenshot({ path: join(shotDir, 'authorize.png') });
  await ada.click('#allow');
  for (let i = 0; i < 100 && codes.length === 0; ++i) await new Promise((r) => setTimeout(r, 50));
  app.close();
  check(codes.length === 1 && codes[0].get('state') === 'run-42', 'the app receives the code');
  const token = await (await fetch(`${base}/oauth/token`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ grant_type: 'authorization_code', code: codes[0].get('code'), redirect_uri: redirect,
                                client_id: 'tovirunner', code_verifier: verifier }) })).json();
  check(token.access_token, `token: ${JSON.stringify(token)}`);
  const friends = await (await fetch(`${base}/me/friends`,
                                     { headers: { authorization: `Bearer ${token.access_token}` } })).json();
  check(friends.data.length === 1 && friends.data[0].name === 'Bob Babbage', `friends: ${JSON.stringify(friends)}`);

  await ada.goto(`${base}/leaderboard`);
  console.log('browser sign-in flow passed');
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
  rmSync(profileDir, { recursive: true, force: true });
}
