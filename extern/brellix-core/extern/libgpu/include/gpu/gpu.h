#pragma once
// The GPU abstraction library: one interface over CUDA and OpenCL for devices, contexts,
// command queues, programs with kernels found by name, kernel execution, buffers and textures.

#include <gpu/buffer.h>
#include <gpu/execute.h>
#include <gpu/objects.h>
#include <gpu/program.h>
#include <gpu/texture.h>
