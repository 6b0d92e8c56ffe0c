// The style text of the loading dialog and of its marks (the suite shell uses the marks too).
export const STYLE_ID = 'sdl-style';

export const UI_CSS = `
dialog.kova-document-load{box-sizing:border-box;width:272px;max-width:calc(100vw - 32px);padding:22px 20px 12px;border:0;border-radius:14px;
  background:var(--surface,#fff);color:var(--text,#1a1c1f);font:13px/1.45 var(--font-ui,system-ui,sans-serif);text-align:center;
  box-shadow:var(--shadow-3,0 12px 40px rgba(14,16,20,.22));transition:opacity .18s ease,width .2s ease}
[data-skin="soft"] dialog.kova-document-load{border-radius:18px}
dialog.kova-document-load::backdrop{background:rgba(14,16,20,.14);transition:background .18s ease}
dialog.kova-document-load.sdl-hidden{opacity:0;pointer-events:none}
dialog.kova-document-load.sdl-hidden::backdrop{background:transparent}
.kova-document-load *{box-sizing:border-box}
.kova-document-load .sdl-head{display:flex;flex-direction:column;align-items:center;gap:8px}
.kova-document-load .sdl-markbox{width:64px;height:64px;flex:none}
.kova-document-load .sdl-markbox svg{width:100%;height:100%;display:block}
.kova-document-load .sdl-titles{min-width:0;max-width:100%}
.kova-document-load p{margin:0}
.kova-document-load .sdl-eyebrow{font-size:11px;color:var(--text-3,#686d75);letter-spacing:.02em}
.kova-document-load .sdl-name{font-weight:600;font-size:14px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.kova-document-load .sdl-sub{font-size:12px;color:var(--text-2,#50545b)}
.kova-document-load .sdl-steps{display:none;list-style:none;margin:12px 0 0;padding:0;gap:4px;font-size:11px;color:var(--text-3,#686d75)}
.kova-document-load .sdl-steps li{flex:1;padding-top:5px;border-top:3px solid var(--line,#dcdee2);text-align:left}
.kova-document-load .sdl-steps li.sdl-done{border-top-color:var(--accent,#1263df)}
.kova-document-load .sdl-steps li.sdl-on{border-top-color:var(--accent,#1263df);color:var(--text,#1a1c1f);font-weight:600}
.kova-document-load.sdl-ask .sdl-steps li.sdl-on{border-top-color:var(--warn,#945a00);color:var(--warn,#945a00)}
.kova-document-load .sdl-line{display:flex;gap:8px;justify-content:center;align-items:baseline;margin-top:12px;min-height:19px}
.kova-document-load .sdl-status{color:var(--text-2,#50545b);overflow:hidden;text-overflow:ellipsis}
.kova-document-load .sdl-pct{display:none;font-variant-numeric:tabular-nums;color:var(--text-3,#686d75)}
.kova-document-load .sdl-bar{position:relative;height:4px;margin-top:8px;border-radius:2px;background:var(--surface-3,#f1f2f4);overflow:hidden}
.kova-document-load .sdl-bar>i{position:absolute;inset:0 auto 0 0;width:0;border-radius:2px;background:var(--accent,#1263df);transition:width .2s ease}
.kova-document-load .sdl-bar.sdl-sheen>i{width:30%;animation:sdl-sheen 1.4s ease-in-out infinite}
.kova-document-load.sdl-ask .sdl-bar{visibility:hidden}
.kova-document-load .sdl-warn{margin-top:12px;padding:8px 10px;border-radius:8px;background:var(--warn-soft,#fbf0d9);color:var(--text,#1a1c1f);text-align:left}
.kova-document-load .sdl-warn[hidden],.kova-document-load button[hidden]{display:none}
.kova-document-load button{font:inherit;border-radius:var(--r-ctl,6px);min-height:30px;padding:4px 14px;cursor:pointer;margin-top:12px}
.kova-document-load .sdl-continue{border:0;background:var(--accent,#1263df);color:var(--on-accent,#fff);font-weight:600;margin-right:6px}
.kova-document-load .sdl-cancel{border:1px solid var(--line,#dcdee2);background:transparent;color:var(--text-2,#50545b)}
dialog.kova-document-load.sdl-wide{width:340px;text-align:left}
dialog.kova-document-load.sdl-wide.sdl-ask{width:360px}
.kova-document-load.sdl-wide .sdl-head{flex-direction:row;gap:12px}
.kova-document-load.sdl-wide .sdl-markbox{width:36px;height:36px}
.kova-document-load.sdl-wide .sdl-steps{display:flex}
.kova-document-load.sdl-wide .sdl-line{justify-content:space-between}
.kova-document-load.sdl-wide .sdl-pct{display:inline}
.kova-document-load.sdl-wide .sdl-actions{text-align:right}
.kova-document-load:not([open]){display:none}
dialog.kova-document-load:not(:modal){width:340px;text-align:left;opacity:1}
dialog.kova-document-load:not(:modal) .sdl-head{flex-direction:row;gap:12px}
dialog.kova-document-load:not(:modal) .sdl-markbox{width:28px;height:28px}
dialog.kova-document-load:not(:modal) .sdl-steps{display:flex}
dialog.kova-document-load:not(:modal) .sdl-pct{display:inline}
.kova-document-load.sdl-wide .sdl-pc,.kova-document-load.sdl-wide .sdl-pc path,dialog.kova-document-load:not(:modal) .sdl-pc,
dialog.kova-document-load:not(:modal) .sdl-pc path{animation:none!important;opacity:1;transform:none;stroke-dasharray:none}
@keyframes sdl-sheen{0%{left:-30%}100%{left:100%}}
.sdl-mark .sdl-pc{transform-box:view-box}
.sdl-anim .sdl-mark:not(.sdl-still) .sdl-pc,.sdl-mark.sdl-play .sdl-pc{animation:3s ease-in-out calc(var(--i) * .15s) infinite both}
.sdl-anim .sdl-mark:not(.sdl-still) .sdl-pc[data-move="g"],.sdl-mark.sdl-play .sdl-pc[data-move="g"]{animation-name:sdl-g}
.sdl-anim .sdl-mark:not(.sdl-still) .sdl-pc[data-move="p"],.sdl-mark.sdl-play .sdl-pc[data-move="p"]{animation-name:sdl-p}
.sdl-anim .sdl-mark:not(.sdl-still) .sdl-pc[data-move="r"],.sdl-mark.sdl-play .sdl-pc[data-move="r"]{animation-name:sdl-r}
.sdl-anim .sdl-mark:not(.sdl-still) .sdl-pc[data-move="s"],.sdl-mark.sdl-play .sdl-pc[data-move="s"]{animation-name:sdl-s}
.sdl-anim .sdl-mark:not(.sdl-still) .sdl-pc[data-move="f"],.sdl-mark.sdl-play .sdl-pc[data-move="f"]{animation-name:sdl-f}
.sdl-anim .sdl-mark:not(.sdl-still) .sdl-pc[data-move="g"] path,.sdl-mark.sdl-play .sdl-pc[data-move="g"] path{stroke-dasharray:1 1;animation:inherit;animation-name:sdl-draw}
.sdl-paused .sdl-pc,.sdl-paused .sdl-pc path{animation-play-state:paused!important}
@keyframes sdl-g{0%{opacity:0}8%,88%{opacity:1}100%{opacity:0}}
@keyframes sdl-draw{0%{stroke-dashoffset:1}22%,100%{stroke-dashoffset:0}}
@keyframes sdl-p{0%{opacity:0;transform:scale(0)}14%{opacity:1;transform:scale(1.12)}22%,88%{opacity:1;transform:none}100%{opacity:0;transform:scale(.9)}}
@keyframes sdl-r{0%{opacity:0;transform:translateY(6px)}20%,88%{opacity:1;transform:none}100%{opacity:0}}
@keyframes sdl-s{0%{opacity:0;transform:rotate(-120deg) scale(.4)}22%,88%{opacity:1;transform:none}100%{opacity:0}}
@keyframes sdl-f{0%{opacity:0;transform:translate(var(--dx,0),var(--dy,0))}22%,88%{opacity:1;transform:none}100%{opacity:0}}
.sdl-route{position:relative;display:inline-block;width:56px;height:56px}
.sdl-route>.sdl-suite,.sdl-route>.sdl-prod{position:absolute;inset:0;transition:opacity .45s ease,transform .45s ease}
.sdl-route>.sdl-prod{opacity:0;transform:scale(.82)}
.sdl-route.sdl-routed>.sdl-suite{opacity:0;transform:scale(1.15)}
.sdl-route.sdl-routed>.sdl-prod{opacity:1;transform:none}
.sdl-route svg{width:100%;height:100%;display:block}
.sdl-breathe{animation:sdl-breathe 2.4s ease-in-out infinite}
@keyframes sdl-breathe{0%,100%{transform:scale(1)}50%{transform:scale(.94)}}
@media (prefers-reduced-motion:reduce){.sdl-root,.sdl-root *{animation:none!important;transition:none!important}}
`;

/** Adds the style text to the document once. */
export function ensureStyle(doc) {
  if (doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = UI_CSS;
  (doc.head ?? doc.documentElement).appendChild(style);
}
