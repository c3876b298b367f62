; crc16.c by hand: CRC-16/CCITT of the bytes 0..63 (gpasm syntax). The
; function called once is written in line and works on crc in place.
; globals: crc 2 test_done 1
	include "regs.inc"
	cblock	0x70
	i, k, crc:2, test_done
	endc

	org	0
	movlw	0xFF
	movwf	crc
	movwf	crc+1
	clrf	i
byte:	movf	i,w		; crc ^= i << 8
	xorwf	crc+1,f
	movlw	8
	movwf	k
bit:	bcf	STATUS,C	; crc <<= 1, the top bit into C
	rlf	crc,f
	rlf	crc+1,f
	movlw	0x21		; and ^ 0x1021 when it was set
	btfsc	STATUS,C
	xorwf	crc,f
	movlw	0x10
	btfsc	STATUS,C
	xorwf	crc+1,f
	decfsz	k,f
	goto	bit
	incf	i,f		; until i reaches 64
	btfss	i,6
	goto	byte
	movlw	1
	movwf	test_done
	goto	$
	end
