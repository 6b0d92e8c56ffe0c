// A small JSON Schema subset for tool parameters and channel messages. The first problem found
// is reported as "<path>: <problem>".

// i18n-skip-begin: parameter problems are answers to automation, never shown
const MAX_STRING = 1_048_576;
const MAX_ITEMS = 10_000;
const MAX_MEMBERS = 200;
const MAX_DEPTH = 16;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function typeOk(v, type) {
  switch (type) {
    case 'string':
      return typeof v === 'string';
    case 'integer':
      return typeof v === 'number' && Number.isInteger(v);
    case 'number':
      return typeof v === 'number';
    case 'boolean':
      return typeof v === 'boolean';
    case 'array':
      return Array.isArray(v);
    case 'object':
      return isObject(v);
    case 'null':
      return v === null;
    default:
      return false;
  }
}

function depthOf(v, limit) {
  let max = 0;
  const stack = [[v, 1]];
  while (stack.length) {
    const [x, d] = stack.pop();
    if (d > max) max = d;
    if (max > limit) return max;
    const children = Array.isArray(x) ? x : isObject(x) ? Object.values(x) : [];
    for (const y of children) if (y && typeof y === 'object') stack.push([y, d + 1]);
  }
  return max;
}

/** Returns null when `value` fits `schema`, else the first problem as one message. */
export function validate(schema, value, path = 'params') {
  if (value && typeof value === 'object' && depthOf(value, MAX_DEPTH) > MAX_DEPTH) return `${path}: 너무 깊게 중첩되었습니다.`;
  return check(schema ?? {}, value, path);
}

function check(s, v, path) {
  if (typeof v === 'number' && !Number.isFinite(v)) return `${path}: 유한한 숫자가 아닙니다.`;
  if (s.anyOf) {
    for (const alt of s.anyOf) if (check(alt, v, path) === null) return null;
    return `${path}: 허용되는 형식이 아닙니다.`;
  }
  if (s.type) {
    const types = Array.isArray(s.type) ? s.type : [s.type];
    if (!types.some((t) => typeOk(v, t))) return `${path}: ${types.join(' 또는 ')} 형식이어야 합니다.`;
  }
  if ('const' in s && v !== s.const) return `${path}: ${JSON.stringify(s.const)} 중 하나여야 합니다.`;
  if (s.enum && !s.enum.includes(v)) return `${path}: ${s.enum.map((x) => JSON.stringify(x)).join(', ')} 중 하나여야 합니다.`;
  if (typeof v === 'string') {
    const max = s.maxLength ?? MAX_STRING;
    if (v.length > max) return `${path}: ${max}자 이하여야 합니다.`;
    if (s.minLength !== undefined && v.length < s.minLength) return `${path}: ${s.minLength}자 이상이어야 합니다.`;
    if (s.pattern && !new RegExp(s.pattern, 'u').test(v)) return `${path}: 허용되는 형식이 아닙니다.`;
  }
  if (typeof v === 'number') {
    if (s.minimum !== undefined && v < s.minimum) return `${path}: ${s.minimum} 이상이어야 합니다.`;
    if (s.maximum !== undefined && v > s.maximum) return `${path}: ${s.maximum} 이하여야 합니다.`;
    if (s.exclusiveMinimum !== undefined && v <= s.exclusiveMinimum) return `${path}: ${s.exclusiveMinimum}보다 커야 합니다.`;
    if (s.exclusiveMaximum !== undefined && v >= s.exclusiveMaximum) return `${path}: ${s.exclusiveMaximum}보다 작아야 합니다.`;
  }
  if (Array.isArray(v)) {
    const max = s.maxItems ?? MAX_ITEMS;
    if (v.length > max) return `${path}: ${max}개 이하여야 합니다.`;
    if (s.minItems !== undefined && v.length < s.minItems) return `${path}: ${s.minItems}개 이상이어야 합니다.`;
    if (s.items) {
      for (let i = 0; i < v.length; i++) {
        const p = check(s.items, v[i], `${path}[${i}]`);
        if (p) return p;
      }
    }
  }
  if (isObject(v)) {
    const keys = Object.keys(v);
    const max = s.maxProperties ?? MAX_MEMBERS;
    if (keys.length > max) return `${path}: ${max}개 이하의 속성만 허용됩니다.`;
    for (const k of s.required ?? []) if (!Object.hasOwn(v, k)) return `${path}.${k}: 필수 값입니다.`;
    const props = s.properties ?? {};
    for (const k of keys) {
      if (Object.hasOwn(props, k)) {
        const p = check(props[k], v[k], `${path}.${k}`);
        if (p) return p;
      } else if (s.additionalProperties === false) {
        return `${path}.${k}: 알 수 없는 속성입니다.`;
      } else if (isObject(s.additionalProperties)) {
        const p = check(s.additionalProperties, v[k], `${path}.${k}`);
        if (p) return p;
      }
    }
  }
  return null;
}
// i18n-skip-end
