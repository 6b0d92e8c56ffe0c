# cmake -DOUT=file -DPARTS=a;b -P concat.cmake: writes the parts one after another.
file(WRITE ${OUT} "")
foreach(_part ${PARTS})
  file(READ ${_part} _text)
  file(APPEND ${OUT} "${_text}\n")
endforeach()
