/* The web part's module, carried inside the executable (see app/lmwebpartloader.cpp). */
    .section .rodata.lmgamebox_web, "a"
    .balign 64
    .globl lm_web_module_begin
    .type lm_web_module_begin, @object
lm_web_module_begin:
    .incbin LM_WEB_MODULE
    .globl lm_web_module_end
    .type lm_web_module_end, @object
lm_web_module_end:
    .byte 0
    .section .note.GNU-stack, "", @progbits
