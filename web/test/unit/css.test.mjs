// CSS scoping: the rules every product style sheet goes through at build time and every style
// a product adds at run time.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  scopeCss,
  scopeDeclarations,
  scopeQuery,
  scopeSelector,
  splitTopLevel,
  widthBreakpoints,
  widthQueryClasses,
} from '../../kit/runtime/css.js';

const R = ':where(.kova-embed-writer)';
const B = ':where(.kova-embed-body)';

describe('scopeSelector', () => {
  const cases = [
    ['html body .c', `${R} ${B} .c`],
    [':root', R],
    ['html', R],
    ['html.dark .x', `${R}.dark .x`],
    ['body', `${R} ${B}`],
    ['body > .app', `${R} ${B} > .app`],
    ['[data-theme="dark"] .btn', `${R}[data-theme="dark"] .btn,${R} [data-theme="dark"] .btn`],
    ['bodyx', `${R} bodyx`],
    ['.html-view', `${R} .html-view`],
    ['#body-panel', `${R} #body-panel`],
    ['.a:not(body)', `${R} .a:not(${B})`],
    [':is(html, body) .x', `${R} :is(${R}, ${B}) .x`],
    ['a[title="body"]', `${R} a[title="body"]`],
    ['  .a  ', `  ${R} .a  `],
    ['', ''],
    [`${R} .done`, `${R} .done`],
  ];
  for (const [sel, want] of cases) test(JSON.stringify(sel), () => assert.equal(scopeSelector(sel, R, B), want));
});

describe('scopeDeclarations', () => {
  const cases = [
    ['height:100vh', 'height:100%'],
    ['min-height: 100dvh !important;color:red', 'min-height: 100% !important;color:red'],
    ['max-width:100svw', 'max-width:100%'],
    ['width:100lvw', 'width:100%'],
    ['max-height:calc(100vh - 80px)', 'max-height:calc(100vh - 80px)'],
    ['height:100vw', 'height:100vw'],
    ['line-height:100vh', 'line-height:100vh'],
    ['height:50vh', 'height:50vh'],
    ['content:"height:100vh";height:100vh', 'content:"height:100vh";height:100%'],
  ];
  for (const [block, want] of cases) test(block, () => assert.equal(scopeDeclarations(block), want));
});

describe('widthQueryClasses', () => {
  const cases = [
    [' (max-width: 51.25em) ', '.kova-mq-max-820'],
    ['(max-width:820.5px)', '.kova-mq-max-820_5'],
    ['screen and (min-width: 701px)', '.kova-mq-min-701'],
    ['only screen and (min-width: 40rem) and (max-width: 1100px)', '.kova-mq-min-640.kova-mq-max-1100'],
    ['ALL AND (MAX-WIDTH: 600PX)', '.kova-mq-max-600'],
    ['(max-width: 820px), print', null],
    ['(max-height: 600px)', null],
    ['(max-width: 820px) and (orientation: portrait)', null],
    ['print and (max-width: 820px)', null],
    ['(prefers-color-scheme: dark)', null],
    ['(max-width: 50%)', null],
    ['', null],
  ];
  for (const [q, want] of cases) test(JSON.stringify(q), () => assert.equal(widthQueryClasses(q), want));
});

describe('scopeCss', () => {
  const sc = (css) => scopeCss(css, 'kova-embed-writer');
  const cases = [
    ['a rule list', 'html,body{margin:0}', `${R},${R} ${B}{margin:0}`],
    ['an em width query', '@media (max-width: 51.25em){.a{color:red}}', `@media all{:where(.kova-embed-writer.kova-mq-max-820) .a{color:red}}`],
    ['a query with a comma keeps its block, scoped', '@media (max-width:820px),print{.a{x:y}}', `@media (max-width:820px),print{${R} .a{x:y}}`],
    ['a height query keeps its block, scoped', '@media (max-height:600px){body{x:y}}', `@media (max-height:600px){${R} ${B}{x:y}}`],
    ['keyframes stay', '@keyframes spin{from{height:100vh}to{opacity:0}}', '@keyframes spin{from{height:100vh}to{opacity:0}}'],
    ['vendor keyframes stay', '@-webkit-keyframes s{0%{top:0}}', '@-webkit-keyframes s{0%{top:0}}'],
    ['font faces stay', '@font-face{font-family:x;src:url(a.woff2)}', '@font-face{font-family:x;src:url(a.woff2)}'],
    ['statements keep their semicolon', '@import url("x.css");@charset "utf-8";.a{b:c}', `@import url("x.css");@charset "utf-8";${R} .a{b:c}`],
    ['supports and layers nest', '@supports (display:grid){@layer base{:root{--x:1}}}', `@supports (display:grid){@layer base{${R}{--x:1}}}`],
    ['comments and strings', '/* body{} */.a::after{content:"}{"}', `/* body{} */${R} .a::after{content:"}{"}`],
    ['a width query inside a supports block', '@supports (x:y){@media (min-width:701px){.a{b:c}}}', `@supports (x:y){@media all{:where(.kova-embed-writer.kova-mq-min-701) .a{b:c}}}`],
    ['a stray closing brace', '}.a{b:c}', `}${R} .a{b:c}`],
    ['a cut-off sheet', '.a{b:c', `${R} .a{b:c`],
  ];
  for (const [name, css, want] of cases) test(name, () => assert.equal(sc(css), want));

  test('host styles scope under their own instance and add their width classes to it', () => {
    assert.equal(
      scopeCss('@media (max-width:600px){.a{b:c}}', 'kova-embed-writer', 'kova-embed-body', '[data-kova-embed="se1abcd"]'),
      '@media all{:where(.kova-embed-writer[data-kova-embed="se1abcd"].kova-mq-max-600) .a{b:c}}',
    );
  });

  test('scoped text is not scoped twice', () => {
    const once = sc('body .a{b:c}[data-x] .y{z:1}');
    assert.equal(sc(once), once);
  });

  test('breakpoints are listed once, in order of appearance', () => {
    const css = sc('@media (max-width:1200px){.a{}}@media (max-width:51.25em){.b{}}@media (min-width:701px) and (max-width:1200px){.c{}}');
    assert.deepEqual(widthBreakpoints(css), ['max-1200', 'max-820', 'min-701']);
  });
});

describe('helpers', () => {
  test('splitTopLevel splits outside strings and brackets', () => {
    assert.deepEqual(splitTopLevel('a, :is(b, c), [d=","], "e,f"'), ['a', ' :is(b, c)', ' [d=","]', ' "e,f"']);
  });
  test('scopeQuery replaces the document names in every part', () => {
    assert.equal(scopeQuery('html .a, body > b', '[r]', '[r]>.b'), '[r] .a, [r]>.b > b');
  });
});
