; fib.c by hand: Fibonacci numbers in 16, 24 and 32 bits (gpasm syntax).
; globals: f16 2 f24 3 f32 4 test_done 1
	include "regs.inc"
	cblock	0x20
	f24:3, f32:4
	endc
	cblock	0x70
	n, a:4, b:4, t:4, test_done, f16:2
	endc

	org	0
	movlw	24
	call	fib
	movf	a,w
	movwf	f16
	movf	a+1,w
	movwf	f16+1
	movlw	34
	call	fib
	movf	a,w
	movwf	f24
	movf	a+1,w
	movwf	f24+1
	movf	a+2,w
	movwf	f24+2
	movlw	47
	call	fib
	movf	a,w
	movwf	f32
	movf	a+1,w
	movwf	f32+1
	movf	a+2,w
	movwf	f32+2
	movf	a+3,w
	movwf	f32+3
	movlw	1
	movwf	test_done
	goto	$

; fib(W) into a: a = 0, b = 1; n times t = a + b, a = b, b = t
fib:	movwf	n
	clrf	a
	clrf	a+1
	clrf	a+2
	clrf	a+3
	movlw	1
	movwf	b
	clrf	b+1
	clrf	b+2
	clrf	b+3
	goto	test
step:	movf	b,w		; t = b
	movwf	t
	movf	b+1,w
	movwf	t+1
	movf	b+2,w
	movwf	t+2
	movf	b+3,w
	movwf	t+3
	movf	a,w		; b += a
	addwf	b,f
	movf	a+1,w
	btfsc	STATUS,C
	incfsz	a+1,w
	addwf	b+1,f
	movf	a+2,w
	btfsc	STATUS,C
	incfsz	a+2,w
	addwf	b+2,f
	movf	a+3,w
	btfsc	STATUS,C
	incfsz	a+3,w
	addwf	b+3,f
	movf	t,w		; a = t
	movwf	a
	movf	t+1,w
	movwf	a+1
	movf	t+2,w
	movwf	a+2
	movf	t+3,w
	movwf	a+3
test:	decf	n,f		; while (n--)
	incfsz	n,w
	goto	step
	return
	end
