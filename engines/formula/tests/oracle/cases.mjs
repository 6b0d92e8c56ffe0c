// The oracle's workbook: one data sheet and a table of formulas across every
// function family, each evaluated here and by LibreOffice.

const col = (letter, values) => Object.fromEntries(values.map((v, i) => [`${letter}${i + 1}`, v]).filter(([, v]) => v !== null));

export const DATA = {
  ...col('A', [3, 7, -2, 10.5, 0, 8, 15, 4, 7, 12]),
  ...col('B', [1.5, 2, 2.5, 4, 3.5, 5, 6.5, 7, 8, 9.5]),
  ...col('C', [10, 'abc', true, null, 20, '5', 30, false]),
  ...col('D', ['apple', 'Banana', 'cherry', 'date', 'elderberry', 'fig', 'grape', 'apple', 'kiwi', 'lemon']),
  ...col('E', [45292, 45306, 45337, 45366, 45400, 45420, 45450, 45500, 45550, 45600]),
  ...col('F', ['x', 'y', 'x', 'z', 'y', 'x', 'z', 'x', 'y', 'x']),
  ...col('G', ['=1/0', '=NA()', 5, 'text']),
  ...col('H', [-1000, 200, 300, 400, 500, 100]),
  ...col('I', [39448, 39508, 39751, 39859, 39904]),
  ...col('J', [-10000, 2750, 4250, 3250, 2750]),
  ...col('K', [1, 3, 5, 7, 9, 11]),
  ...col('L', ['one', 'three', 'five', 'seven', 'nine', 'eleven']),
  ...col('M', ['ant', 'bee', 'cat', 'dog', 'eel', 'fox']),
  ...col('N', [100, 200, 300, 400, 500, 600]),
  ...col('O', [12, 18, 24, 30, 36]),
  ...col('P', [' Hello  World ', 'MiXeD case', 'a-b-c', '2024-03-15']),
  ...col('Q', [0.5, 0.25, 0.125]),
};

const A = 'Data!A1:A10', B = 'Data!B1:B10';

export const CASES = [
  // operators and coercion
  '=1+2*3', '=-2^2', '=2^3^2', '=10/4', '=7%', '=2^-1', '=-(3-5)*2', '="a"&"b"&1', '=1&TRUE', '="5"+3', '="3"*"4"',
  '=1=1', '="A"="a"', '="abc"<"abd"', '=1<"a"', '=0.1+0.2-0.3', '=0.1+0.2=0.3', '=1/3*3', '=Data!A1+Data!B1',
  '=Data!C4+1', '=Data!C4=0', '=Data!C4=""', '=Data!C1&Data!C2', '=1/0', '=NA()+1', '=Data!G1+1', '=(-8)^3',
  '=5%*200', '=2*-3', '=10-2-3', '=2^0.5', '=(1+2)*(3+4)', '="x"="X"', '=Data!D1<>Data!D8', '=ABS(-3)<>3',
  // aggregates
  `=SUM(${A})`, `=SUM(${A},${B})`, '=SUM(Data!C1:C8)', '=SUM(1,TRUE,"2")', `=AVERAGE(${A})`, '=AVERAGE(Data!C1:C8)',
  `=MIN(${A})`, `=MAX(${A})`, '=MAX(Data!D1:D10)', `=COUNT(${A})`, '=COUNT(Data!C1:C8)', '=COUNTA(Data!C1:C8)',
  '=COUNTBLANK(Data!C1:C8)', `=PRODUCT(${B})`, '=PRODUCT(Data!O1:O3)', '=SUM(Data!G1:G3)', '=SUM(Data!A1:B3)',
  '=SUM(Data!A1:A3,10,Data!B4)', '=AVERAGE(Data!A1:A3,Data!B1:B3)', '=MIN(5,Data!A3)', '=MAX(Data!A1:A5,100)',
  '=COUNT(1,"2","x",TRUE)', '=COUNTA(1,"","x")', '=SUM(Data!A1:A10*Data!B1:B10)', '=SUM((Data!A1:A10>5)*1)',
  // criteria
  `=COUNTIF(${A},">5")`, `=COUNTIF(${A},7)`, '=COUNTIF(Data!D1:D10,"apple")', '=COUNTIF(Data!D1:D10,"a*")',
  '=COUNTIF(Data!D1:D10,"?i*")', '=COUNTIF(Data!D1:D10,"<>apple")', '=COUNTIF(Data!F1:F10,"x")',
  `=COUNTIF(${A},"<=4")`, `=SUMIF(${A},">5")`, `=SUMIF(Data!F1:F10,"x",${A})`, `=SUMIF(Data!F1:F10,"y",${B})`,
  `=SUMIFS(${B},Data!F1:F10,"x",${A},">3")`, `=SUMIFS(${A},Data!F1:F10,"<>x")`, `=COUNTIFS(Data!F1:F10,"x",${A},">5")`,
  `=AVERAGEIF(Data!F1:F10,"z",${A})`, `=AVERAGEIF(${A},">0")`, `=AVERAGEIFS(${B},Data!F1:F10,"y")`,
  `=MAXIFS(${A},Data!F1:F10,"x")`, `=MINIFS(${B},Data!F1:F10,"y",${A},">0")`, `=SUMIF(${A},">="&Data!A2)`,
  '=COUNTIF(Data!E1:E10,">45400")', `=SUMPRODUCT(${A},${B})`, `=SUMPRODUCT((Data!F1:F10="x")*${A})`,
  `=SUMPRODUCT(--(${A}>5))`, `=SUMPRODUCT(${A}*${B},${B})`, '=SUMPRODUCT(Data!A1:A3,Data!B1:B3,Data!O1:O3)',
  `=SUMPRODUCT((Data!F1:F10="x")*(${A}>3)*${B})`,
  // statistics
  `=MEDIAN(${A})`, `=MEDIAN(${B})`, '=MEDIAN(1,2,3,4,5,6)', `=LARGE(${A},1)`, `=LARGE(${A},3)`, `=SMALL(${A},2)`,
  `=STDEV(${A})`, `=STDEV.S(${B})`, `=STDEVP(${A})`, `=STDEV.P(${B})`, `=VAR(${A})`, `=VAR.S(${B})`, `=VARP(${A})`,
  `=VAR.P(${B})`, `=MODE(${A})`, `=MODE.SNGL(Data!A1:A10,Data!A2)`, `=GEOMEAN(${B})`, `=HARMEAN(${B})`, `=AVEDEV(${A})`,
  `=SKEW(${A})`, `=SKEW.P(${B})`, `=COVAR(${A},${B})`, `=COVARIANCE.P(${A},${B})`, `=COVARIANCE.S(${A},${B})`,
  `=CORREL(${A},${B})`, `=PEARSON(${A},${B})`, `=RSQ(${B},${A})`, `=SLOPE(${B},${A})`, `=INTERCEPT(${B},${A})`,
  `=FORECAST(20,${B},${A})`, `=FORECAST.LINEAR(5,${B},${A})`, `=STEYX(${B},${A})`, `=PERCENTILE(${A},0.3)`,
  `=PERCENTILE.INC(${B},0.75)`, `=PERCENTILE.EXC(${A},0.25)`, `=QUARTILE(${A},1)`, `=QUARTILE.INC(${B},3)`,
  `=QUARTILE.EXC(${A},2)`, `=RANK(7,${A})`, `=RANK(7,${A},1)`, `=RANK.EQ(Data!A4,${A})`, `=RANK.AVG(7,${A})`,
  `=RANK.AVG(7,${A},1)`, '=MEDIAN(Data!C1:C8)', `=LARGE(${B},11)`, '=STDEV(5)', '=GEOMEAN(Data!A1:A5)',
  // math and rounding
  '=ROUND(-1.235,2)', '=ROUND(2.675,2)', '=ROUND(1234.5678,-2)', '=ROUND(0.5,0)', '=ROUND(-0.5,0)', '=ROUNDUP(3.14159,3)',
  '=ROUNDUP(-3.2,0)', '=ROUNDDOWN(3.999,2)', '=ROUNDDOWN(-3.999,0)', '=INT(-4.3)', '=INT(4.7)', '=TRUNC(-4.7)',
  '=TRUNC(3.14159,2)', '=MOD(10,3)', '=MOD(-10,3)', '=MOD(10,-3)', '=MOD(5.5,2)', '=MOD(1,0)', '=ABS(-7.5)', '=SIGN(-0.1)',
  '=SQRT(16)', '=SQRT(-1)', '=POWER(2,10)', '=POWER(4,0.5)', '=PI()', '=EVEN(3.1)', '=EVEN(-1.5)', '=ODD(2)', '=ODD(-2.5)',
  '=QUOTIENT(17,5)', '=QUOTIENT(-17,5)', '=DEGREES(PI()/2)', '=RADIANS(180)', '=EXP(1)', '=LN(10)', '=LOG(1000)',
  '=LOG(8,2)', '=LOG10(0.001)', '=SIN(PI()/6)', '=COS(0)', '=TAN(PI()/4)', '=ASIN(0.5)', '=ACOS(-1)', '=ATAN(1)',
  '=CEILING(2.5,1)', '=CEILING(-2.5,-2)', '=FLOOR(2.5,1)', '=FLOOR(-2.5,-2)', '=CEILING.MATH(-2.5)', '=CEILING.MATH(-2.5,2,1)',
  '=FLOOR.MATH(-2.5)', '=FLOOR.MATH(7.3,2)', '=CEILING.PRECISE(4.3,-2)', '=FLOOR.PRECISE(-3.2,2)', '=ISO.CEILING(4.3,2)',
  '=MROUND(10,3)', '=MROUND(-10,-3)', '=MROUND(1.3,0.2)', '=SUMSQ(3,4)', `=SUMSQ(${A})`, `=DEVSQ(${A})`, '=MAXA(Data!C1:C8)',
  '=MINA(Data!C1:C8)', '=AVERAGEA(Data!C1:C8)', `=SUMX2MY2(${A},${B})`, `=SUMX2PY2(${A},${B})`, `=SUMXMY2(${A},${B})`,
  '=GCD(24,36,60)', '=LCM(4,6,10)', '=GCD(Data!O1:O5)', '=FACT(10)', '=FACT(0)', '=COMBIN(10,3)', '=PERMUT(10,3)',
  '=AGGREGATE(9,6,Data!G1:G3)', '=AGGREGATE(4,0,Data!A1:A10)', '=AGGREGATE(14,6,Data!A1:A10,2)', '=SUBTOTAL(9,Data!A1:A10)',
  '=SUBTOTAL(1,Data!B1:B10)', '=SUBTOTAL(102,Data!C1:C8)', '=SUBTOTAL(3,Data!D1:D10)',
  // logic and information
  '=IF(1>2,"a","b")', '=IF(Data!A1>2,Data!A2)', '=IF(FALSE,1)', '=IF(Data!C4,1,2)', '=IFERROR(1/0,"bad")', '=IFERROR(5,0)',
  '=IFNA(Data!G2,"na")', '=IFNA(Data!G1,"na")', '=AND(TRUE,1,Data!A1>0)', '=AND(TRUE,FALSE)', '=OR(FALSE,0)', '=OR(Data!C1:C8)',
  '=NOT(0)', '=XOR(TRUE,TRUE,TRUE)', '=XOR(1,0)', '=IFS(Data!A1>5,"big",Data!A1>2,"mid",TRUE,"small")',
  '=SWITCH(Data!F2,"x",1,"y",2,0)', '=SWITCH(3,1,"a",2,"b","none")', '=CHOOSE(2,"a","b","c")', '=SUM(CHOOSE(2,Data!A1:A3,Data!B1:B3))',
  '=TRUE()', '=FALSE()', '=N(TRUE)', '=N("7")', '=N(Data!A2)', '=T("abc")', '=T(12)', '=ISBLANK(Data!C4)', '=ISBLANK(Data!C1)',
  '=ISNUMBER(Data!C6)', '=ISTEXT(Data!C6)', '=ISNONTEXT(Data!C4)', '=ISLOGICAL(Data!C3)', '=ISERROR(Data!G1)', '=ISERR(Data!G2)',
  '=ISNA(Data!G2)', '=ISEVEN(-4)', '=ISODD(3.7)', '=ISREF(Data!A1)', '=ISREF(5)', '=TYPE(5)', '=TYPE("a")', '=TYPE(TRUE)',
  '=TYPE(Data!G1)', '=ISFORMULA(Data!G1)', '=ISFORMULA(Data!G3)', 
  // lookup and reference
  '=VLOOKUP(5,Data!K1:L6,2,FALSE)', '=VLOOKUP(6,Data!K1:L6,2)', '=VLOOKUP(0,Data!K1:L6,2)', '=VLOOKUP("cat",Data!M1:N6,2,FALSE)',
  '=VLOOKUP("CAT",Data!M1:N6,2,FALSE)', '=VLOOKUP("c*",Data!M1:N6,2,FALSE)', '=VLOOKUP("cow",Data!M1:N6,2)', '=VLOOKUP(5,Data!K1:L6,3,FALSE)',
  '=VLOOKUP(4,Data!K1:L6,2,FALSE)', '=HLOOKUP("b",{"a","b";1,2},2,FALSE)', '=MATCH(7,Data!K1:K6,0)', '=MATCH(8,Data!K1:K6)',
  '=MATCH("dog",Data!M1:M6,0)', '=MATCH("d?g",Data!M1:M6,0)', '=MATCH(4,{9,7,5,3},-1)', '=INDEX(Data!K1:L6,3,2)',
  '=INDEX(Data!K1:K6,4)', '=INDEX(Data!K1:N1,3)', '=SUM(INDEX(Data!A1:B10,0,2))', '=INDEX(Data!A1:B10,11,1)',
  '=LOOKUP(6,Data!K1:K6,Data!L1:L6)', '=LOOKUP("d",Data!M1:M6,Data!N1:N6)', 
  
  '=ROW(Data!C5)', '=COLUMN(Data!C5)',
  '=ROWS(Data!A1:B10)', '=COLUMNS(Data!A1:B10)', '=ROWS({1,2;3,4;5,6})', '=SUM(OFFSET(Data!A1,1,0,3,1))', '=OFFSET(Data!A1,2,1)',
  '=INDIRECT("Data!A4")', '=SUM(INDIRECT("Data!A1:A3"))', '=ADDRESS(2,3)', '=ADDRESS(2,3,4)', '=ADDRESS(2,3,2,FALSE)',
  '=ADDRESS(1,28,1,TRUE,"Data")', '=SUM(Data!A:A)', '=COUNTA(Data!D:D)', '=MAX(Data!1:1)', '=FORMULATEXT(Data!G1)',
  // text
  '=LEN("hello")', '=LEN(Data!P1)', '=LEFT("hello",2)', '=LEFT("hello")', '=RIGHT("hello",3)', '=MID("hello",2,3)',
  '=MID("hello",9,2)', '=LOWER("HeLLo")', '=UPPER("abc")', '=TRIM(Data!P1)', '=CLEAN("a"&CHAR(7)&"b")', '=EXACT("a","A")',
  '=REPT("ab",3)', '=FIND("l","hello")', '=FIND("l","hello",4)', '=FIND("z","hello")', '=SEARCH("L","hello")', '=SEARCH("h?l","ahell")',
  '=SUBSTITUTE("a-b-c","-","+")', '=SUBSTITUTE("a-b-c","-","+",2)', '=REPLACE("abcdef",2,3,"X")', '=PROPER(Data!P2)',
  '=PROPER("hello world-foo")', '=VALUE("123.5")', '=VALUE("1,234")', '=VALUE("50%")', '=NUMBERVALUE("1.234,5",",",".")',
  '=CHAR(65)', '=CODE("A")', '=UNICHAR(9731)', '=UNICODE("☃")', '=TEXTJOIN("-",TRUE,"a","","b")', '=TEXTJOIN(",",FALSE,Data!F1:F4)',
  '=CONCAT(Data!F1:F3,"!")', '=CONCATENATE("a",1,TRUE)', '=FIXED(1234.567,1)', '=FIXED(1234.567,-2,TRUE)', '=FIXED(-0.5)',
  '=TEXT(1234.567,"#,##0.00")', '=TEXT(0.256,"0.0%")', '=TEXT(45306,"yyyy-mm-dd")', '=TEXT(45306.75,"hh:mm")', '=TEXT(5,"000")',
  '=TEXT(-1234.5,"#,##0;(#,##0)")', '=TEXT(3.14159,"0.000")', '=HYPERLINK("http://x.test","link")', '=LEFT(Data!D2,3)&"!"',
  '=LEN(123.45)', '="Total: "&SUM(Data!A1:A3)', '=1/3&""', '=DOLLAR_NOT_A_FUNCTION(1)', 
  
  // dates and times
  '=DATE(2024,1,15)', '=DATE(2024,14,1)', '=DATE(2024,3,0)', '=DATE(1900,2,29)', '=YEAR(45306)', '=MONTH(45306)', '=DAY(45306)',
  '=HOUR(0.75)', '=MINUTE(0.7534)', '=SECOND(0.75341)', '=WEEKDAY(45306)', '=WEEKDAY(45306,2)', '=WEEKDAY(45306,3)',
  '=TIME(14,30,0)', '=TIME(25,0,0)', '=DAYS(45400,45306)', '=EDATE(45306,1)', '=EDATE(45322,1)', '=EOMONTH(45306,0)',
  '=EOMONTH(45306,-2)', '=DATEDIF(45292,45600,"D")', '=DATEDIF(45292,45600,"M")', '=DATEDIF(44000,45600,"Y")',
  '=DATEDIF(45292,45600,"MD")', '=DATEDIF(45292,45600,"YM")', '=DATEDIF(44000,45600,"YD")', '=NETWORKDAYS(45292,45322)',
  '=NETWORKDAYS(45292,45322,Data!E2)', '=WORKDAY(45292,10)', '=WORKDAY(45292,-5)', '=WEEKNUM(45306)', '=WEEKNUM(45306,2)',
  '=ISOWEEKNUM(45306)', '=YEARFRAC(45292,45600)', '=YEARFRAC(45292,45600,1)', '=YEARFRAC(45292,45600,3)', '=DAYS360(45292,45600)',
  '=DAYS360(45322,45351,TRUE)', '=DATEVALUE("2024-03-15")', '=TIMEVALUE("14:30")', '=YEAR(Data!P4)',
  // finance
  '=PMT(0.08/12,10,10000)', '=PMT(0.05,10,1000,0,1)', '=PV(0.08/12,240,500)', '=FV(0.06/12,10,-200,-500,1)',
  '=NPER(0.01,-100,1000)', '=RATE(48,-200,8000)', '=IPMT(0.1/12,1,36,8000)', '=PPMT(0.1/12,1,24,2000)', '=EFFECT(0.0525,4)',
  '=NOMINAL(0.053543,4)', '=SLN(30000,7500,10)', '=SYD(30000,7500,10,1)', '=DDB(2400,300,10,1)', '=DDB(2400,300,10,2,1.5)',
  '=RRI(96,10000,11000)', '=PDURATION(0.025,2000,2200)', '=NPV(0.1,-10000,3000,4200,6800)', '=NPV(0.08,Data!H2:H6)+Data!H1',
  '=IRR(Data!H1:H6)', '=IRR(Data!H1:H4,-0.1)', '=MIRR(Data!H1:H6,0.1,0.12)', '=XNPV(0.09,Data!J1:J5,Data!I1:I5)',
  '=XIRR(Data!J1:J5,Data!I1:I5)',
  // engineering and distributions
  '=BITAND(13,25)', '=BITOR(13,25)', '=BITXOR(13,25)', '=BITLSHIFT(4,2)', '=BITRSHIFT(13,2)', '=DELTA(5,5)', '=GESTEP(5,4)',
  '=DEC2BIN(9)', '=DEC2BIN(-1)', '=DEC2OCT(58,3)', '=DEC2HEX(255)', '=DEC2HEX(-54)', '=BIN2DEC(1100100)', '=BIN2DEC("1111111111")',
  '=OCT2DEC(54)', '=HEX2DEC("FF")', '=HEX2DEC("FFFFFFFFFF")', '=BIN2OCT(1001,3)', '=BIN2HEX(11111011,4)', '=OCT2BIN(3,3)',
  '=OCT2HEX(100)', '=HEX2BIN("F",8)', '=HEX2OCT("3B4E")', '=DECIMAL("FF",16)', '=BASE(255,16,4)', '=BASE(7,2)',
  '=CONVERT(1,"lbm","kg")', '=CONVERT(68,"F","C")', '=CONVERT(2.5,"ft","m")', '=CONVERT(1,"km","mi")', '=CONVERT(1,"hr","mn")',
  '=NORM.DIST(42,40,1.5,TRUE)', '=NORM.DIST(42,40,1.5,FALSE)', '=NORM.S.DIST(1.333333,TRUE)', '=NORM.S.DIST(-1.96,TRUE)',
  '=NORM.INV(0.908789,40,1.5)', '=NORM.S.INV(0.908789)', '=NORM.S.INV(0.025)', '=NORMDIST(1,0,1,TRUE)', '=NORMSDIST(2)',
  '=NORMINV(0.3,10,2)', '=NORMSINV(0.975)', '=EXPON.DIST(0.2,10,TRUE)', '=EXPONDIST(0.2,10,FALSE)', '=POISSON.DIST(2,5,FALSE)',
  '=POISSON.DIST(2,5,TRUE)', '=POISSON(10,7.5,TRUE)', '=BINOM.DIST(6,10,0.5,FALSE)', '=BINOM.DIST(6,10,0.5,TRUE)',
  '=BINOMDIST(3,20,0.1,TRUE)', '=WEIBULL.DIST(105,20,100,TRUE)', '=WEIBULL(105,20,100,FALSE)', '=CONFIDENCE.NORM(0.05,2.5,50)',
  '=CONFIDENCE(0.1,1,100)', '=STANDARDIZE(42,40,1.5)',
  // arrays reduced to one value
  
  
  '=SUM(TRANSPOSE(Data!O1:O5))', '=SUM(MMULT({1,2;3,4},{5;6}))', '=INDEX(FREQUENCY(Data!A1:A10,{0,5,10}),2)',
  '=INDEX(TREND(Data!B1:B10,Data!A1:A10,{20}),1)', 
  '=SUM({1,2,3}*2)', '=SUMPRODUCT({1,2,3},{4,5,6})', '=MAX(ABS({-5,3}))', '=INDEX({10,20,30},2)', '=SUM(ROW(Data!A1:A4))',
  '=SUMPRODUCT(LEN(Data!D1:D3))', '=SUMPRODUCT(ISNUMBER(SEARCH("a",Data!D1:D10))*1)', '=SUMPRODUCT(COUNTIF(Data!F1:F10,Data!F1:F3))',
];

// Functions LibreOffice 7.4 does not have; their results are those of the
// spreadsheet's documentation for the same data.
export const EXCEL_ONLY = [
  ['=LET(x,5,y,x*2,x+y)', 15],
  ['=LET(a,Data!A1:A10,SUM(a)/COUNT(a))', 6.45],
  ['=XLOOKUP(9,Data!K1:K6,Data!L1:L6)', "nine"],
  ['=XLOOKUP(4,Data!K1:K6,Data!L1:L6,"none")', "none"],
  ['=XLOOKUP(4,Data!K1:K6,Data!L1:L6,,-1)', "three"],
  ['=XLOOKUP(4,Data!K1:K6,Data!L1:L6,,1)', "five"],
  ['=XMATCH("eel",Data!M1:M6)', 5],
  ['=XMATCH(6,Data!K1:K6,1)', 4],
  ['=XMATCH(12,Data!K1:K6,-1)', 6],
  ['=TEXTBEFORE("a-b-c","-")', "a"],
  ['=TEXTAFTER("a-b-c","-",2)', "c"],
  ['=TEXTBEFORE("a-b-c","-",-1)', "a-b"],
  ['=SUM(SEQUENCE(5))', 15],
  ['=SUM(SEQUENCE(3,3,10,-1))', 54],
  ['=ROWS(SEQUENCE(4,2))', 4],
  ['=INDEX(SORT(Data!A1:A10),3)', 3],
  ['=INDEX(SORT(Data!A1:A10,1,-1),1)', 15],
  ['=COUNTA(UNIQUE(Data!F1:F10))', 3],
  ['=SUM(FILTER(Data!A1:A10,Data!F1:F10="x"))', 25],
  ['=ROWS(FILTER(Data!A1:A10,Data!A1:A10>5))', 6],
  ['=SUM(VSTACK(Data!O1:O2,Data!O3:O5))', 120],
  ['=COLUMNS(HSTACK(Data!O1:O2,Data!O1:O2))', 2],
];
