// The Writer's side of the agent channel: change sets over the undo history, highlights drawn
// outside the document, and the entry points that exist only while an agent is connected.
import { createAgentChannel } from './channel.js';

const QUICK = ['다듬기', '짧게', '길게', '표로', '번역', '어조'];
export const SUGGESTIONS = [
  { label: '표로 정리', text: '선택한 목록을 표로 정리해 줘', scope: 'selection' },
  { label: '요약 쓰기', text: '이 문서를 3줄로 요약해 줘' },
  { label: '문장 다듬기', text: '어색한 문장과 맞춤법을 다듬어 줘' },
  { label: '빠진 내용 찾기', text: '이 문서에 빠진 내용이 있는지 찾아 줘' },
];
const NOT_REVERTIBLE = 'AI 가 바꾼 뒤에 문서가 바뀌었습니다. 실행 취소(Ctrl+Z)로 되돌리세요.';
const REVERT_FAILED = '되돌리지 못했습니다. 실행 취소(Ctrl+Z)를 쓰세요.';

function el(doc, tag, cls, text) {
  const e = doc.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

/** The agent's text as plain text with line breaks, **bold**, `code` and list items. */
export function renderAgentText(doc, text) {
  const box = el(doc, 'div', 'kw-agent-text');
  const lines = String(text ?? '').slice(0, 60_000).split('\n');
  for (const line of lines) {
    const item = /^\s*[-*•]\s+/.exec(line);
    const row = el(doc, item ? 'li' : 'div');
    const body = item ? line.slice(item[0].length) : line;
    for (const part of body.split(/(\*\*[^*]+\*\*|`[^`]+`)/)) {
      if (!part) continue;
      if (part.startsWith('**') && part.endsWith('**') && part.length > 4) row.appendChild(el(doc, 'strong', '', part.slice(2, -2)));
      else if (part.startsWith('`') && part.endsWith('`') && part.length > 2) row.appendChild(el(doc, 'code', '', part.slice(1, -1)));
      else row.appendChild(doc.createTextNode(part));
    }
    if (!body) row.appendChild(el(doc, 'br'));
    box.appendChild(row);
  }
  return box;
}

/** Change sets over the Writer's undo history (exported for tests). */
export function makeChangeSets(internal) {
  const st = internal.st;
  let set = null;
  internal.onEdit((source) => {
    if (!set) return;
    if (source === 'agent' && !set.foreign && st.generation === set.generation) {
      const h = st.history;
      // Everything since the start becomes one step.
      h.past.length = Math.min(h.past.length, set.pastLength);
      h.past.push(set.start);
      h.breakGroup();
      set.count++;
      set.last = h.current.model;
      set.changes = h.changes;
    } else if (source === 'agent') {
      set.count++;
      set.last = st.history.current.model;
    } else {
      set.foreign = true;
    }
  });
  return {
    begin(id) {
      st.history.breakGroup();
      set = { id, start: st.history.current, pastLength: st.history.past.length, generation: st.generation, count: 0, foreign: false, last: null };
    },
    end(id) {
      if (!set || set.id !== id) return { count: 0, undoSteps: 0, revertible: false, reason: '' };
      if (st.generation !== set.generation) set.foreign = true;
      const s = set;
      s.ended = true;
      const revertible = s.count > 0 && !s.foreign && st.history.current.model === s.last;
      return { count: s.count, undoSteps: s.count > 0 && !s.foreign ? 1 : 0, revertible, reason: revertible ? '' : s.count ? NOT_REVERTIBLE : '' };
    },
    revert(id) {
      const s = set;
      if (!s || s.id !== id) return { ok: false, reason: REVERT_FAILED };
      if (s.foreign || st.generation !== s.generation || st.history.current.model !== s.last) return { ok: false, reason: NOT_REVERTIBLE };
      internal.undo();
      if (st.model !== s.start.model) return { ok: false, reason: REVERT_FAILED };
      set = null;
      return true;
    },
  };
}

export function installAgent({ win, doc, scope, api, internal, view, tools, agentUrl }) {
  const st = internal.st;
  const realWin = scope.host?.ownerDocument?.defaultView ?? null;
  const changeSets = makeChangeSets(internal);
  let ui = null;

  // --- highlights -----------------------------------------------------------------------------
  function clearHighlight() {
    view.highlightLayer.textContent = '';
  }
  let lastTargets = [];
  function highlight(targets) {
    lastTargets = targets ?? [];
    clearHighlight();
    const base = view.scroller.getBoundingClientRect();
    for (const t of lastTargets) {
      if (t.kind !== 'paragraph' && t.kind !== 'table') continue;
      const node = view.blockEl(t.id);
      if (!node) continue;
      for (const r of node.getClientRects()) {
        const box = el(doc, 'div', 'kw-hl');
        box.style.left = `${r.left - base.left + view.scroller.scrollLeft}px`;
        box.style.top = `${r.top - base.top + view.scroller.scrollTop}px`;
        box.style.width = `${r.width}px`;
        box.style.height = `${r.height}px`;
        view.highlightLayer.appendChild(box);
      }
    }
  }
  const onResize = () => lastTargets.length && highlight(lastTargets);

  // --- entry points ---------------------------------------------------------------------------
  function buildUi(agentApi) {
    const group = el(doc, 'div', 'kw-ai');
    group.appendChild(el(doc, 'span', 'kw-ai-label', 'AI'));
    const openButton = el(doc, 'button', 'kw-btn', 'AI 도우미');
    openButton.type = 'button';
    openButton.addEventListener('click', () => togglePane());
    group.appendChild(openButton);
    view.aiGroup.appendChild(group);
    const titleButton = el(doc, 'button', 'kw-btn kw-title-ai-button', 'AI');
    titleButton.type = 'button';
    titleButton.addEventListener('click', () => togglePane());
    view.titleAi.appendChild(titleButton);

    const pane = view.pane;
    pane.textContent = '';
    pane.setAttribute('data-agent-pane', '');
    const head = el(doc, 'div', 'kw-pane-head');
    const name = el(doc, 'strong', '', agentApi.agent?.name ?? '');
    const close = el(doc, 'button', 'kw-btn', '연결 끊기');
    close.type = 'button';
    close.addEventListener('click', () => agentApi.disconnect('user'));
    head.append(name, close);
    const consent = el(doc, 'div', 'kw-consent');
    const log = el(doc, 'div', 'kw-agent-log');
    log.setAttribute('data-i18n-ignore', '');
    const quick = el(doc, 'div', 'kw-quick');
    const suggest = el(doc, 'div', 'kw-quick kw-suggest');
    const input = el(doc, 'textarea', 'kw-agent-input');
    input.rows = 3;
    const row = el(doc, 'div', 'kw-agent-row');
    const sendButton = el(doc, 'button', 'kw-btn is-primary', '보내기');
    sendButton.type = 'button';
    const cancelButton = el(doc, 'button', 'kw-btn', '멈추기');
    cancelButton.type = 'button';
    row.append(sendButton, cancelButton);
    const decisionRow = el(doc, 'div', 'kw-decision');
    pane.append(head, consent, quick, suggest, log, input, row, decisionRow);

    const submit = (text, opts = {}) => {
      const id = agentApi.send(text, { source: 'pane', ...opts });
      if (id) input.value = '';
    };
    sendButton.addEventListener('click', () => submit(input.value));
    cancelButton.addEventListener('click', () => agentApi.cancel());
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        submit(input.value);
      }
    });

    function refresh() {
      const agentInfo = agentApi.agent;
      name.textContent = agentInfo?.name ?? '';
      consent.textContent = '';
      if (agentApi.consentRequired) {
        const who = agentInfo.vendor || agentInfo.name;
        consent.appendChild(el(doc, 'h3', '', '외부 서버로 전송됩니다'));
        consent.appendChild(el(doc, 'p', '', `대화와 문서 내용이 ${who} 서버로 전송됩니다. [계속]을 누르기 전에는 에이전트가 문서를 읽거나 바꿀 수 없습니다. 이 브라우저에서 ‘${agentInfo.name}’에는 다시 묻지 않습니다.`));
        const go = el(doc, 'button', 'kw-btn is-primary', '계속');
        go.type = 'button';
        go.addEventListener('click', () => agentApi.giveConsent());
        const stop = el(doc, 'button', 'kw-btn', '연결 끊기');
        stop.type = 'button';
        stop.addEventListener('click', () => agentApi.disconnect('user'));
        consent.append(go, stop);
      }
      quick.textContent = '';
      const actions = agentApi.quickActions ?? QUICK.map((label) => ({ id: label, label }));
      for (const a of actions) {
        const b = el(doc, 'button', 'kw-chip', a.label);
        b.type = 'button';
        b.addEventListener('click', () => submit(a.label, { quickAction: a.id, scope: st.selection ? 'selection' : 'document' }));
        quick.appendChild(b);
      }
      const r = agentApi.lastRequest;
      log.textContent = '';
      suggest.textContent = '';
      if (r) {
        log.appendChild(el(doc, 'p', 'kw-agent-you', r.text));
        if (r.message) log.appendChild(renderAgentText(doc, r.message));
        for (const s of r.steps ?? []) log.appendChild(el(doc, 'p', `kw-step is-${s.status}`, s.label ?? ''));
        if (r.error) log.appendChild(el(doc, 'p', 'kw-agent-error', r.error));
      } else {
        for (const s of SUGGESTIONS) {
          const b = el(doc, 'button', 'kw-chip', s.label);
          b.type = 'button';
          b.addEventListener('click', () => submit(s.text, { scope: s.scope ?? 'document' }));
          suggest.appendChild(b);
        }
      }
      decisionRow.textContent = '';
      const d = agentApi.pendingDecision;
      if (d) {
        decisionRow.appendChild(el(doc, 'span', '', `변경 ${d.changes}건`));
        const keep = el(doc, 'button', 'kw-btn is-primary', '유지');
        keep.type = 'button';
        keep.addEventListener('click', () => agentApi.decide('keep'));
        decisionRow.appendChild(keep);
        if (d.revertible) {
          const back = el(doc, 'button', 'kw-btn', '되돌리기');
          back.type = 'button';
          back.addEventListener('click', () => {
            if (!agentApi.decide('revert')) view.toast(agentApi.lastDecisionReason ?? '되돌리지 못했습니다. 실행 취소(Ctrl+Z)를 쓰세요.', { error: true });
          });
          decisionRow.appendChild(back);
        }
      }
      const running = !!agentApi.activeRequest;
      sendButton.disabled = running || agentApi.consentRequired;
      cancelButton.hidden = !running;
    }

    function togglePane(force) {
      pane.hidden = force === undefined ? !pane.hidden : !force;
      if (!pane.hidden) {
        refresh();
        input.focus();
      }
    }
    const onKey = (e) => {
      if (e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey && e.key.toLowerCase() === 'i') {
        if (doc.querySelector('dialog[open]')) return;
        e.preventDefault();
        togglePane();
      }
    };
    scope.body.addEventListener('keydown', onKey);
    return {
      refresh,
      togglePane,
      remove() {
        scope.body.removeEventListener('keydown', onKey);
        group.remove();
        titleButton.remove();
        pane.textContent = '';
        pane.hidden = true;
        pane.removeAttribute('data-agent-pane');
      },
    };
  }

  const onUnload = () => channel.disconnect('unload');
  const channel = createAgentChannel({
    storage: scope.storage,
    agentUrl,
    WebSocket: realWin?.WebSocket,
    policyEvents: realWin?.document,
    ui: {
      // Listeners and entry points exist only while an agent is connected.
      show(a) {
        ui?.remove();
        ui = buildUi(a);
        win.addEventListener('resize', onResize);
        realWin?.addEventListener('pagehide', onUnload);
      },
      hide() {
        ui?.remove();
        ui = null;
        clearHighlight();
        lastTargets = [];
        win.removeEventListener('resize', onResize);
        realWin?.removeEventListener('pagehide', onUnload);
      },
      toast: (text) => view.toast(text),
      update: () => ui?.refresh(),
      openPane: () => ui?.togglePane(true),
      closePane: () => ui?.togglePane(false),
      togglePane: () => ui?.togglePane(),
      paneOpen: () => !!ui && !view.pane.hidden,
    },
  });

  const agentTools = {};
  for (const [name, t] of Object.entries(tools)) agentTools[name] = { description: t.description, params: t.params, mutating: t.mutating, run: (args) => tools.run(name, args) };

  channel.register({
    product: 'writer',
    version: api.version,
    ready: api.ready,
    tools: agentTools,
    selection: () => tools['doc.selection'].run({}),
    documentInfo: () => ({ name: st.name, readOnly: internal.readOnly() }),
    beginChangeSet: (id) => changeSets.begin(id),
    endChangeSet: (id) => changeSets.end(id),
    revertChangeSet: (id) => changeSets.revert(id),
    highlight,
    clearHighlight,
    reveal: (target) => tools.run('doc.reveal', { target }),
    onUserEdit(fn) {
      return internal.onEdit((source) => source !== 'agent' && fn());
    },
    focusDocument: () => view.focus(),
    toast: (text) => view.toast(text),
    uiBlocked: () => !!doc.querySelector('dialog[open]'),
    suggestions: SUGGESTIONS,
    ui: { pane: true, inline: false },
  });
  win.KovaAgent = channel;

  // Channel A: the direct parent of a framed page.
  let onParentMessage = null;
  if (realWin && realWin.parent && realWin.parent !== realWin) {
    onParentMessage = (event) => channel.acceptParentMessage(event, { ownOrigin: realWin.location.origin, parent: realWin.parent });
    realWin.addEventListener('message', onParentMessage);
  }

  return {
    channel,
    dispose() {
      if (onParentMessage) realWin.removeEventListener('message', onParentMessage);
      realWin?.removeEventListener('pagehide', onUnload);
      win.removeEventListener('resize', onResize);
      channel.dispose();
    },
  };
}
