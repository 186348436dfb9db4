/* A vendor's DLL as C declares it: the cases the C-type rules must get right. */
#ifndef VENDOR_H
#define VENDOR_H
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VND_API __stdcall
#define VND_MAX_BOARDS 16
#define VND_FLAG_FAST (1u << 3)
/* Goes through LONG_PTR so that -1 is widened to the size of a pointer first: the handle has all
   its bits set in 32-bit and 64-bit code alike. */
#define VND_INVALID ((HANDLE)(LONG_PTR)-1)
#define VND_MASK ((unsigned short)0xFFFF)
/* The value is 1099511627776, which needs more than 32 bits. */
#define VND_BIG (1ULL << 40)
/* Takes arguments, so it has no value of its own that a constant could hold. */
#define VND_MAKE(a, b) ((a) | (b))

typedef void* VND_HANDLE;
typedef struct VndDevice* VND_DEVICE;
typedef int(VND_API* VND_CALLBACK)(VND_DEVICE device, int event, void* context);

typedef enum VndMode { VND_MODE_IDLE = 0, VND_MODE_RUN = 2, VND_MODE_STOP = 0x10 } VndMode;

typedef struct VndPoint {
    int x;
    int y;
} VndPoint;

typedef struct VndInfo {
    char name[32];
    double rate;
    unsigned int serial;
    VndPoint origin;
    /* Both members start at the same offset, so writing one overwrites the other. */
    union {
        long long ticks;
        double seconds;
    } stamp;
    unsigned int ready : 1;
    unsigned int busy : 1;
    size_t length;
} VndInfo;

/* A struct named by its tag alone. */
struct vnd_range {
    int low;
    int high;
};

static const int VND_VERSION = 3;

int VND_API VndOpen(const char* port, VND_DEVICE* device);
int VND_API VndClose(VND_DEVICE device);
int VND_API VndRange(VND_DEVICE device, struct vnd_range* range);
int VND_API VndGetInfo(VND_DEVICE device, VndInfo* info);
int VND_API VndGetName(VND_DEVICE device, char* buffer, int size);
int VND_API VndSetCallback(VND_DEVICE device, VND_CALLBACK callback, void* context);
int VND_API VndMoveTo(VND_DEVICE device, VndPoint target);
int VND_API VndRead(HANDLE file, void* buffer, DWORD size, DWORD* read);
int VND_API VndBuffers(VND_DEVICE device, double** samples, size_t* count);
VndMode VND_API VndGetMode(VND_DEVICE device);
/* Has no VND_API: with a variable argument list only the caller knows how much it pushed, while
   under 32-bit __stdcall the called function clears the stack. */
int VndLog(VND_DEVICE device, const char* format, ...);
int __cdecl VndVersion(void);
static __inline int VndTwice(int value) {
    return value * 2;
}

#ifdef __cplusplus
}
#endif
#endif
