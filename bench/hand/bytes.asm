; bytes.c by hand: a checksum of a counting sequence (gpasm syntax).
; globals: sum 1 x 1 test_done 1
	include "regs.inc"
	cblock	0x70
	i, i7, sum, x, test_done
	endc

	org	0
	clrf	sum
	clrf	i
	clrf	i7		; i * 7, stepped by 7
loop:	rrf	i,w		; x = i*7 ^ (i >> 2)
	movwf	x
	rrf	x,w
	andlw	0x3F
	xorwf	i7,w
	movwf	x
	addwf	sum,f		; sum += x
	movlw	0x5A		; if (x & 1) sum ^= 0x5A
	btfsc	x,0
	xorwf	sum,f
	incf	i,f
	movlw	7
	addwf	i7,f
	movlw	200
	subwf	i,w
	btfss	STATUS,C
	goto	loop
	movlw	1
	movwf	test_done
	goto	$
	end
