# cmake -DPARTS=a;b -DOUT=file -P concat.cmake: writes the parts one after another.
file(WRITE ${OUT}.tmp "")
foreach(_part ${PARTS})
  file(READ ${_part} _text)
  file(APPEND ${OUT}.tmp "${_text}\n")
endforeach()
file(RENAME ${OUT}.tmp ${OUT})
