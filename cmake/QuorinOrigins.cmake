# Stops the configure step unless VALUE is a serialised https origin: lower-case scheme and host,
# no user info, no path or trailing slash, and a port only when it is not 443.
function(quorin_check_origin name value)
  set(host_label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
  if(NOT value MATCHES "^https://${host_label}(\\.${host_label})*(:[0-9]+)?$")
    message(FATAL_ERROR "${name} must be a serialised https origin such as https://erp.example.com "
      "(lower case, no path, no trailing slash, no user info); got \"${value}\"")
  endif()
  if(value MATCHES ":([0-9]+)$")
    set(port "${CMAKE_MATCH_1}")
    if(port MATCHES "^0" OR port GREATER 65535 OR port EQUAL 443)
      message(FATAL_ERROR "${name} has port ${port}: leave out the default port 443 and write "
        "other ports without leading zeros (1-65535); got \"${value}\"")
    endif()
  endif()
endfunction()
