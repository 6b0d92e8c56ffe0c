// A long Markdown document of the usual kinds of block: 20,000 lines, about 1 MB.
export function makeDocument(lines = 20_000) {
  const out = [];
  let section = 0;
  while (out.length < lines) {
    section++;
    out.push(`## ${section}. 분기별 진행 상황과 다음 단계 (Section ${section})`, '');
    out.push(
      `이 절은 **${section}번째** 묶음의 설명입니다. 긴 문단에는 *강조*, \`inline code\`, [링크](https://example.com/${section}) 와`,
      `여러 줄에 걸친 문장이 들어 있습니다. The quick brown fox jumps over the lazy dog, again and again, line ${section}.`,
      '',
    );
    for (let i = 1; i <= 6; i++) out.push(`- 항목 ${section}.${i}: 확인할 내용과 담당자, 기한을 적은 목록 줄입니다`);
    out.push('', '| 구분 | 계획 | 실적 | 비고 |', '| --- | ---: | ---: | --- |');
    for (let i = 1; i <= 5; i++) out.push(`| ${section}-${i} | ${i * 120} | ${i * 117} | 표 안의 설명 ${i} |`);
    out.push('', '```js', `function section${section}(items) {`, '  return items.filter((x) => x.done).map((x) => x.name);', '}', '```', '');
    if (section % 10 === 0) out.push(`### 소계 ${section}`, '', `> 인용 문단 ${section}: 요약과 메모.`, '');
  }
  return `# 긴 문서\n\n${out.slice(0, lines - 2).join('\n')}\n`;
}
