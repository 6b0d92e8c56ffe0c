// Formulas whose LibreOffice result differs from ours, with the reason: the
// spreadsheet semantics we implement (Excel's) differ from LibreOffice's, or
// LibreOffice's last digits are off the exact value. The oracle fails on any
// difference not listed here, and on a listed one that no longer differs.

const LOGICALS_ARE_NUMBERS =
  'LibreOffice stores logical values as numbers 1 and 0; Excel keeps a logical kind, so TRUE joins text as "TRUE" ' +
  'and logicals in references are not numbers for SUM, AVERAGE, COUNT, MEDIAN and SUBTOTAL';

export const KNOWN = {
  '=1&TRUE': LOGICALS_ARE_NUMBERS,
  '=CONCATENATE("a",1,TRUE)': LOGICALS_ARE_NUMBERS,
  '=SUM(Data!C1:C8)': LOGICALS_ARE_NUMBERS,
  '=AVERAGE(Data!C1:C8)': LOGICALS_ARE_NUMBERS,
  '=COUNT(Data!C1:C8)': LOGICALS_ARE_NUMBERS,
  '=MEDIAN(Data!C1:C8)': LOGICALS_ARE_NUMBERS,
  '=SUBTOTAL(102,Data!C1:C8)': LOGICALS_ARE_NUMBERS,
  '=TYPE(TRUE)': 'Excel answers 4 for a logical value; LibreOffice has no logical kind and answers 1',
  '=SUM(1,TRUE,"2")':
    'Excel counts numbers written as text when they are typed directly as arguments; LibreOffice refuses them',
  '=SUM(Data!A1:A10*Data!B1:B10)':
    'Excel evaluates array arithmetic inside a function without array entry; LibreOffice needs an array formula',
  '=SUM((Data!A1:A10>5)*1)':
    'Excel evaluates array arithmetic inside a function without array entry; LibreOffice needs an array formula',
  '=LARGE(Data!B1:B10,11)': 'Excel answers #NUM! when k exceeds the number of values; LibreOffice #VALUE!',
  '=GEOMEAN(Data!A1:A5)': 'Excel answers #NUM! for a zero or negative value; LibreOffice #VALUE!',
  '=SQRT(-1)': 'Excel answers #NUM! for the root of a negative number; LibreOffice #VALUE!',
  '=VLOOKUP(5,Data!K1:L6,3,FALSE)': 'Excel answers #REF! for a column index beyond the table; LibreOffice #VALUE!',
  '=INDEX(Data!A1:B10,11,1)': 'Excel answers #REF! for a row index beyond the area; LibreOffice #VALUE!',
  '=DOLLAR_NOT_A_FUNCTION(1)':
    'an unknown function shows #UNSUPPORTED! with the saved result kept, as the engine does for every formula it cannot evaluate',
  '=DATE(1900,2,29)':
    'Excel keeps the fictitious 29 February 1900 as serial 60 (and every later serial counts it); LibreOffice has no such day',
  '=CONVERT(1,"lbm","kg")': 'the pound is 0.45359237 kg exactly, as Excel answers; LibreOffice uses an older factor',
  '=PV(0.08/12,240,500)':
    'exact value -59777.1458511880195; LibreOffice raises the rounded 1+rate to the power and loses the last digits',
  '=FV(0.06/12,10,-200,-500,1)':
    'exact value 2581.40337406017916; LibreOffice raises the rounded 1+rate to the power and loses the last digits',
  '=RATE(48,-200,8000)':
    'exact root 0.00770147248820204; LibreOffice stops its iteration at a tolerance of about 1e-10',
};
