#ifndef TESTS_SANITIZED_H_
#define TESTS_SANITIZED_H_

// VR_SANITIZED is defined where the tests are built with AddressSanitizer,
// whose runtime reserves address space, catches signals and makes system
// calls of its own.
#if defined(__SANITIZE_ADDRESS__)
#define VR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VR_SANITIZED 1
#endif
#endif

#endif  // TESTS_SANITIZED_H_
