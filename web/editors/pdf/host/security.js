// Security on the page side: the owner password, the signed document's editable copy, passwords
// set and removed, and the secure redaction that opens a copy of pictures in place of the document.
import { LABELS, REFUSED, TEXT } from './strings.js';
import { toRect } from './tools.js';

export function securityPart(ctx) {
  const edit = (...a) => ctx.edit(...a);

  async function unlock(args = {}) {
    ctx.needDoc();
    const answer = args?.password ?? (await ctx.ask({ title: TEXT.ownerTitle, message: TEXT.ownerPrompt, password: true }));
    if (answer === null) return false;
    ctx.apply(await ctx.call('unlock', { password: answer }));
    return true;
  }

  async function signedCopy() {
    ctx.needDoc();
    ctx.apply(await ctx.call('signedCopy'));
    return true;
  }

  async function encryptDocument(args = {}) {
    ctx.needDoc();
    let pair = args?.userPassword && args?.ownerPassword ? args : null;
    if (!pair) {
      pair = await ctx.fieldsDialog(LABELS.encrypt, [
        { key: 'userPassword', label: '열기 암호', type: 'password' },
        { key: 'ownerPassword', label: '소유자 암호', type: 'password' },
      ]);
      if (!pair) return false;
    }
    await edit('encrypt', { userPassword: pair.userPassword, ownerPassword: pair.ownerPassword }, LABELS.encrypt);
    return true;
  }

  async function removeEncryption() {
    ctx.needDoc();
    await edit('removeEncryption', {}, LABELS.removeEncryption);
    return true;
  }

  /** A redacted copy of regions [{page, rect}] or of the selected text, opened in place of the document. */
  async function applyRedaction(args = {}) {
    const now = ctx.needDoc();
    let regions = Array.isArray(args?.regions) ? args.regions.map((r) => ({ pageIndex: r.page ?? r.pageIndex, rect: toRect(r.rect) })) : null;
    if (!regions) regions = ctx.viewer.selectionRegions?.() ?? [];
    if (!regions.length) throw new Error(REFUSED.redactNothing);
    const bytes = await ctx.call('secureRedact', { regions });
    return ctx.openRedacted(bytes, now.name.replace(/(\.pdf)?$/i, '-redacted.pdf'));
  }

  return { unlock, signedCopy, encryptDocument, removeEncryption, applyRedaction };
}
