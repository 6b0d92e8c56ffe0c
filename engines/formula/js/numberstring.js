// NUMBERSTRING: a number written out in Korean (1), in formal Hanja (2), or
// digit by digit in Hanja (3). The number is rounded to a whole number first.

// i18n-skip-begin: the numerals a formula writes out, not interface text
const KO = { digits: ['영', '일', '이', '삼', '사', '오', '육', '칠', '팔', '구'], small: ['', '십', '백', '천'],
  big: ['', '만', '억', '조', '경'] };
// i18n-skip-end
const HANJA = { digits: ['零', '壹', '貳', '參', '肆', '伍', '陸', '柒', '捌', '玖'], small: ['', '拾', '佰', '仟'],
  big: ['', '萬', '億', '兆', '京'] };
const PLAIN = ['〇', '一', '二', '三', '四', '五', '六', '七', '八', '九'];

function grouped(n, t) {
  if (n === 0) return t.digits[0];
  const digits = String(n).split('').map(Number).reverse();
  let out = '';
  for (let g = Math.ceil(digits.length / 4) - 1; g >= 0; g--) {
    let part = '';
    for (let k = 3; k >= 0; k--) {
      const d = digits[g * 4 + k] ?? 0;
      if (d) part += t.digits[d] + t.small[k];
    }
    if (part) out += part + t.big[g];
  }
  return out;
}

export function numberString(x, type) {
  const n = Math.round(Math.abs(x));
  const sign = x < 0 && n !== 0 ? '-' : '';
  if (n >= 1e20) return sign + String(n);
  if (type === 1) return sign + grouped(n, KO);
  if (type === 2) return sign + grouped(n, HANJA);
  return sign + String(n).split('').map((d) => PLAIN[Number(d)]).join('');
}
