# The C++ baseline of the upload benchmark (benchmarks/upload.py runs it).
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
add_executable(upload_baseline ${CMAKE_CURRENT_LIST_DIR}/upload_baseline.cpp)
target_compile_options(upload_baseline PRIVATE -Wall -Wextra)
target_link_libraries(upload_baseline PRIVATE tessor_engine GLEW::GLEW OpenGL::GL OpenGL::EGL)
