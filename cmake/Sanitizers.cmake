# SPDX-License-Identifier: Apache-2.0
# SENSOR_SANITIZE=address,undefined or thread. Any report fails the run:
# UBSan does not recover, ASan/TSan stop at the first error.
if(SENSOR_SANITIZE)
  add_compile_options(-fsanitize=${SENSOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SENSOR_SANITIZE})
endif()
