# A workbook of 10 columns (numbers, texts, dates and a formula column) for the spreadsheet bench.
# Usage: make_book.py out.xlsx [rows]
import sys, datetime, openpyxl
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('Data')
ws.append(['id', 'name', 'date', 'qty', 'price', 'city', 'code', 'ratio', 'note', 'total'])
base = datetime.date(2020, 1, 1)
cities = ['서울', '부산', '대구', '인천', '광주']
for i in range(1, rows):
    r = i + 1
    ws.append([i, f'item {i}', base + datetime.timedelta(days=i % 1500), i % 97, (i % 1000) / 10, cities[i % 5], f'C{i:06d}', i / rows, 'n' if i % 3 else 'note text', f'=D{r}*E{r}'])
wb.save(sys.argv[1])
