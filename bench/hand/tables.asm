; tables.c by hand: a table-driven CRC-8 of a message copied in RAM
; (gpasm syntax). The functions called once are written in line; the two
; table steps of each byte share a subroutine.
; globals: in 26 out 26 crc 1 total 1 test_done 1
	include "regs.inc"
	cblock	0x20
	in:26, out:26		; kind, length, body[24]
	endc
	cblock	0x70
	i7, n, t, crc, total, test_done
	endc

	org	0
	movlw	3		; in.kind = 3, in.length = 24
	movwf	in
	movlw	24
	movwf	in+1
	movlw	in+2		; in.body[i] = i * 7
	movwf	FSR
	clrf	i7
fillb:	movf	i7,w
	movwf	INDF
	movlw	7
	addwf	i7,f
	incf	FSR,f
	movlw	in+26
	xorwf	FSR,w
	btfss	STATUS,Z
	goto	fillb
	movlw	in		; out = in
	movwf	FSR
copy:	movf	INDF,w
	movwf	t
	movlw	out-in
	addwf	FSR,f
	movf	t,w
	movwf	INDF
	movlw	in-out+1
	addwf	FSR,f
	movlw	in+26
	xorwf	FSR,w
	btfss	STATUS,Z
	goto	copy
	movf	out+1,w		; crc = crc8(out.body, out.length)
	movwf	n
	movlw	out+2
	movwf	FSR
	clrf	crc
	movf	n,f
	btfsc	STATUS,Z
	goto	done
byte:	movf	INDF,w
	incf	FSR,f
	xorwf	crc,f
	call	half
	call	half
	decfsz	n,f
	goto	byte
done:	movf	out,w		; total = out.kind + out.body[23]
	addwf	out+25,w
	movwf	total
	movlw	1
	movwf	test_done
	goto	$

; crc = (crc << 4) ^ crc8_table[crc >> 4]
half:	swapf	crc,w
	andlw	0x0F
	call	table
	movwf	t
	swapf	crc,w
	andlw	0xF0
	xorwf	t,w
	movwf	crc
	return

table:	addwf	PCL,f
	dt	0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15
	dt	0x38, 0x3F, 0x36, 0x31, 0x24, 0x23, 0x2A, 0x2D
	end
