# Warnings are kept at zero; CI builds with -Werror through QOR_WERROR.
option(QOR_WERROR "Treat warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(QOR_WERROR)
  add_compile_options(-Werror)
endif()
